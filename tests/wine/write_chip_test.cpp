// "写芯片": the tool runs hidden and everything it writes shows up, in order,
// after the command line.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>

#include "burnlark_fixture.h"

namespace {

using WriteChipTest = BurnlarkTest;

const char kRunCommand[] = "avrdude -p m8 -c usbasp -U flash:w:a.hex:a -U eeprom:w:b.hex:a \r\n";

std::vector<std::string> LoggedArguments(const std::string& log) {
  std::vector<std::string> args;
  std::size_t pos = 0;
  while ((pos = log.find("\nARG ", pos)) != std::string::npos) {
    pos += 5;
    const std::size_t end = log.find_first_of("\r\n", pos);
    args.push_back(log.substr(pos, end - pos));
  }
  return args;
}

// Where the last line of the output area's text stands: empty when it is in
// view, else a description. The text ends in CR LF, so the line that holds
// its last characters is the one before the last, empty, line.
std::string LastLineOutOfView(HWND edit) {
  const LRESULT lines = SendMessageW(edit, EM_GETLINECOUNT, 0, 0);
  const LRESULT first = SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  if (lines < 3 || first + 1 >= lines) return std::string();
  // Positions are 16-bit: measure the line height where it is small, in view.
  const auto top = [edit](LRESULT line) {
    const LRESULT index = SendMessageW(edit, EM_LINEINDEX, line, 0);
    return static_cast<int>(static_cast<short>(HIWORD(SendMessageW(edit, EM_POSFROMCHAR, index, 0))));
  };
  const int height = top(first + 1) - top(first);
  RECT client;
  GetClientRect(edit, &client);
  const LRESULT last = lines - 2, shown = height > 0 ? client.bottom / height : 0;
  if (first <= last && last < first + shown) return std::string();
  return "line " + std::to_string(last + 1) + " of " + std::to_string(lines) + " is out of view; lines " +
         std::to_string(first + 1) + " to " + std::to_string(first + shown) + " are in view";
}

struct OutputCase {
  const char* name;
  const char* script;
};

class ToolOutputTest : public BurnlarkTest, public testing::WithParamInterface<OutputCase> {};

TEST_P(ToolOutputTest, OutputAreaIsTheCommandThenEveryByteTheToolWrote) {
  InstallFakeTool(GetParam().script);
  Launch();
  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "b.hex");

  const std::string shown = WriteChipAndWait(kRunCommand, 120);
  ASSERT_GT(FakeOutput().size(), 0u);
  const std::string expected = AfterSuccessfulRun(kRunCommand);
  EXPECT_EQ(shown.size(), expected.size());
  EXPECT_TRUE(shown == expected) << "the output area differs from what the tool wrote";
  EXPECT_EQ(FakeRunsStarted(), 1);
  EXPECT_EQ(LastLineOutOfView(app_.Item(IDC_OUTPUT)), "") << "Burnlark left the end of the run's output out of view";
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ToolOutputTest,
    testing::Values(
        OutputCase{"FewLines", "out hello\nerr 错误：no programmer\nout done\n"},
        // Far more than one read: bursts over 4095 bytes on both streams, then slow lines.
        OutputCase{"ManyChunks", "burst out 70000\nsleep 300\nerrraw 中文\nburst err 40000\nrepeat 5 50 out tick\n"},
        // A double-byte character split across two reads, and one split by a NUL.
        OutputCase{"SplitCharacters", "outraw abc\\xD6\nsleep 500\noutraw \\xD0def\\xD6\\x00\\xD0\\r\\n\n"},
        OutputCase{"NulBytes", "outraw a\\x00b\\x00\\x00c\\r\\n\nerr after the nul\n"},
        // Silent far longer than the pause a run may end after, yet alive: the rest still counts.
        OutputCase{"SilentForSecondsMidRun", "out before the silence\nsleep 6000\nerr after six silent seconds\n"},
        // Enough lines that the output area must scroll to show the last.
        OutputCase{"MoreLinesThanTheAreaHolds", "repeat 60 0 out progress line\nout the last line\n"}),
    [](const testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

TEST_F(WriteChipTest, FileNamesWithBlanksReachTheToolAsOneArgumentEach) {
  InstallFakeTool("argv\n");
  Launch();
  app_.SetText(IDC_FLASH_FILE, "C:\\My Files\\a.hex");
  app_.SetText(IDC_EEPROM_FILE, "x -e.hex");
  const std::string command =
      "avrdude -p m8 -c usbasp -U \"flash:w:C:\\My Files\\a.hex:a\" -U \"eeprom:w:x -e.hex:a\" \r\n";
  WriteChipAndWait(command);
  const std::vector<std::string> expected = {
      "-p", "m8", "-c", "usbasp", "-U", "flash:w:C:\\\\My Files\\\\a.hex:a", "-U", "eeprom:w:x -e.hex:a"};
  EXPECT_EQ(LoggedArguments(FakeLog()), expected);
}

// Hard cases for the C runtime's splitting, judged by the runtime itself: the
// fake tool echoes the argv its msvcrt built. 乗 is 0x81 0x5C in code page
// 936: its trail byte looks like a backslash to a byte-wise reader.
TEST_F(WriteChipTest, HardFileNamesReachTheToolAsTheRuntimeSplitsThem) {
  struct Row {
    const char* what;
    std::string flash, eeprom;
    std::string command;             // as shown, and run
    std::vector<std::string> words;  // the -U words the tool receives
  };
  const Row rows[] = {
      {"tab", "a\tb.hex", "", "avrdude -p m8 -c usbasp -U \"flash:w:a\tb.hex:a\" \r\n", {"flash:w:a\tb.hex:a"}},
      {"double quotes",
       "say \"hi\".hex",
       "",
       "avrdude -p m8 -c usbasp -U \"flash:w:say \\\"hi\\\".hex:a\" \r\n",
       {"flash:w:say \"hi\".hex:a"}},
      {"backslashes before a quote",
       "a\\\\\"b.hex",
       "",
       "avrdude -p m8 -c usbasp -U \"flash:w:a\\\\\\\\\\\"b.hex:a\" \r\n",
       {"flash:w:a\\\\\"b.hex:a"}},
      {"trailing backslash of a folder in quotes",
       "",
       "C:\\My Files\\",
       "avrdude -p m8 -c usbasp -U \"eeprom:w:C:\\My Files\\:a\" \r\n",
       {"eeprom:w:C:\\My Files\\:a"}},
      {"quote after a 0x5C trail byte",
       "乗\"x.hex",
       "",
       "avrdude -p m8 -c usbasp -U \"flash:w:乗\\\"x.hex:a\" \r\n",
       {"flash:w:乗\"x.hex:a"}},
      {"0x5C trail bytes and blanks",
       "D:\\乗 乗\\a.hex",
       "乗\t乗",
       "avrdude -p m8 -c usbasp -U \"flash:w:D:\\乗 乗\\a.hex:a\" -U \"eeprom:w:乗\t乗:a\" \r\n",
       {"flash:w:D:\\乗 乗\\a.hex:a", "eeprom:w:乗\t乗:a"}},
  };
  InstallFakeTool("argv\n");
  Launch();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    DeleteFileA(Path("fake-avrdude.log").c_str());
    app_.SetText(IDC_FLASH_FILE, row.flash);
    app_.SetText(IDC_EEPROM_FILE, row.eeprom);
    WriteChipAndWait(row.command);
    std::vector<std::string> expected = {"-p", "m8", "-c", "usbasp"};
    for (const std::string& word : row.words) {
      expected.push_back("-U");
      expected.push_back(word);
    }
    std::vector<std::string> received;
    for (const std::string& logged : LoggedArguments(FakeLog())) {
      received.emplace_back();
      EXPECT_TRUE(fake_avrdude::Unescape(logged, received.back())) << logged;
    }
    EXPECT_EQ(received, expected) << "the tool's C runtime split Burnlark's command otherwise than meant";
  }
}

// A C program that starts Burnlark hands it its runtime's descriptor table;
// the tool's own runtime must still write into Burnlark's pipe, not into the
// descriptors that table names (here a file standing for our stdout and stderr).
TEST_F(WriteChipTest, ToolOutputArrivesWhenACProgramStartedBurnlark) {
  InstallFakeTool("crt out 经由C运行库的标准输出\ncrt err and its standard error\n");
  const std::string parentOutput = Path("parent-output.txt");
  std::fflush(stdout);
  std::fflush(stderr);
  const int file = _open(parentOutput.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0666);
  ASSERT_GE(file, 0);
  const int savedOut = _dup(1), savedErr = _dup(2);
  _dup2(file, 1);
  _dup2(file, 2);
  const bool started = app_.SpawnFromC(Path("Burnlark.exe"), folder_);
  _dup2(savedOut, 1);
  _dup2(savedErr, 2);
  _close(savedOut);
  _close(savedErr);
  _close(file);
  ASSERT_TRUE(started);

  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "b.hex");
  WriteChipAndWait(kRunCommand);
  EXPECT_EQ(driver::ReadFileBytes(parentOutput), "")
      << "Burnlark passed the descriptor table it was started with on to the tool";
}

TEST_F(WriteChipTest, ExtraWordsInTheMcuEntryReachTheToolAsWordsOfTheirOwn) {
  InstallFakeTool("argv\n");
  WriteConfig("[MCUType]\r\nMCUTypeString=m8 -B 32,m8\r\nLastMCUType=m8 -B 32\r\n");
  Launch();
  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "");
  WriteChipAndWait("avrdude -p m8 -B 32 -c usbasp -U flash:w:a.hex:a \r\n");
  const std::vector<std::string> expected = {"-p", "m8", "-B", "32", "-c", "usbasp", "-U", "flash:w:a.hex:a"};
  EXPECT_EQ(LoggedArguments(FakeLog()), expected);
}

// The message box, then why: where avrdude.exe belongs only when it is not
// there, and otherwise the system's own words and number.
TEST_F(WriteChipTest, AToolThatDoesNotStartIsReportedInAMessageBoxThenInTheOutputArea) {
  const std::string command = "avrdude -p m8 -c usbasp -U flash:w:a.hex:a \r\n";
  const std::string missing =
      "无法启动 avrdude.exe。\r\navrdude.exe 必须放在 Burnlark 所在的文件夹中：\r\n" + folder_ + "\r\n";
  struct Case {
    const char* what;
    const char* toolBytes;  // nullptr: no avrdude.exe at all
    std::string shown;      // what the output area must hold after the command
  };
  const Case cases[] = {
      {"no avrdude.exe", nullptr, missing},
      {"an avrdude.exe that is no program", "this is no program", "无法启动 avrdude.exe（系统错误 193）：\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.toolBytes) driver::WriteFileBytes(Path("avrdude.exe"), c.toolBytes);
    Launch();
    app_.SetText(IDC_FLASH_FILE, "a.hex");
    app_.SetText(IDC_EEPROM_FILE, "");
    const std::string before = app_.Text(IDC_OUTPUT);

    app_.Click(IDC_WRITE_CHIP);
    HWND box = app_.WaitForOwnedDialog(20000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(app_.WindowText(box), "Burnlark");
    const auto texts = driver::StaticTexts(box);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Error on CreateProcess()"), texts.end());
    EXPECT_EQ(app_.Text(IDC_OUTPUT), before);

    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    EXPECT_TRUE(driver::WaitUntil([&] { return !IsWindow(box); }, std::chrono::seconds(10)));
    EXPECT_TRUE(app_.Running());
    EXPECT_TRUE(
        driver::WaitUntil([&] { return driver::Contains(app_.Text(IDC_OUTPUT), c.shown); }, std::chrono::seconds(10)))
        << app_.Text(IDC_OUTPUT);
    const std::string shown = app_.Text(IDC_OUTPUT);
    EXPECT_EQ(shown.compare(0, command.size() + 2, command + "\r\n"), 0) << shown;
    if (c.toolBytes) {
      EXPECT_FALSE(driver::Contains(shown, "必须放在")) << "a tool that is there was reported missing";
      EXPECT_GT(shown.size(), command.size() + 2 + c.shown.size() + 2) << "the system's text is missing";
    }
  }
}

TEST_F(WriteChipTest, SilentToolStillGetsItsResult) {
  InstallFakeTool("exit 3\n");
  Launch();
  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "");
  app_.Click(IDC_WRITE_CHIP);
  ASSERT_TRUE(driver::WaitUntil([&] { return FakeRunsEnded() == 1; }, std::chrono::seconds(30)));
  const std::string expected =
      WithResult("avrdude -p m8 -c usbasp -U flash:w:a.hex:a \r\n", "写芯片失败（avrdude 退出码 3）。");
  EXPECT_TRUE(driver::WaitUntil([&] { return app_.Text(IDC_OUTPUT) == expected; }, std::chrono::seconds(10)))
      << app_.Text(IDC_OUTPUT);
  // Once the run is over the dialog takes commands again: an edit recomposes the preview.
  WaitForRunEnd();
  app_.SetText(IDC_FLASH_FILE, "b.hex");
  EXPECT_EQ(app_.Text(IDC_OUTPUT), "avrdude -p m8 -c usbasp -U flash:w:b.hex:a \r\n");
}

TEST_F(WriteChipTest, DialogStaysAliveButStartsNothingElseDuringASlowRun) {
  InstallFakeTool("out starting\nrepeat 16 400 out progress ##\nsleep 1500\nout finished\n");
  Launch();
  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "b.hex");
  app_.Click(IDC_WRITE_CHIP);
  ASSERT_TRUE(driver::WaitUntil([&] { return FakeRunsStarted() == 1; }, std::chrono::seconds(30)));

  // Part of the output shows while the tool still runs.
  EXPECT_TRUE(driver::WaitUntil([&] { return app_.Text(IDC_OUTPUT).find("progress ##") != std::string::npos; },
                                std::chrono::seconds(10)));
  EXPECT_EQ(FakeRunsEnded(), 0);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(app_.Responds(1000)) << "the dialog stopped answering during the run";
    Sleep(200);
  }

  // A click that gets through meanwhile changes nothing; a close request
  // asks first, and "否" lets the run go on.
  EXPECT_FALSE(IsWindowEnabled(app_.Item(IDC_WRITE_CHIP))) << "the write button can be clicked during the run";
  app_.ClickEvenIfDisabled(IDC_WRITE_CHIP);
  EXPECT_TRUE(app_.Responds(2000));
  PostMessageW(app_.Dialog(), WM_CLOSE, 0, 0);
  HWND question = app_.WaitForOwnedDialog(10000);
  ASSERT_NE(question, nullptr);
  PostMessageW(GetDlgItem(question, IDNO), BM_CLICK, 0, 0);
  EXPECT_TRUE(driver::WaitUntil([&] { return !IsWindow(question); }, std::chrono::seconds(10)));
  EXPECT_EQ(FakeRunsEnded(), 0) << "the test's tool ended too early to check anything";

  EXPECT_TRUE(driver::WaitUntil([&] { return FakeRunsEnded() == 1; }, std::chrono::seconds(60)));
  EXPECT_TRUE(driver::WaitUntil([&] { return app_.Text(IDC_OUTPUT) == AfterSuccessfulRun(kRunCommand); },
                                std::chrono::seconds(10)));
  Sleep(1000);
  EXPECT_EQ(FakeRunsStarted(), 1) << "a second run started";
  EXPECT_TRUE(app_.Running()) << "the close request ended the dialog mid-run";
}

TEST_F(WriteChipTest, RealAvrdudeWithoutAProgrammerSaysSo) {
  InstallRealTool();
  Launch();
  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "b.hex");
  ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
  // The run is over when its result line is there, whatever avrdude said before it.
  std::string shown;
  EXPECT_TRUE(driver::WaitUntil(
      [&] {
        shown = app_.Text(IDC_OUTPUT);
        return shown.find("\r\n\r\n写芯片") != std::string::npos;
      },
      std::chrono::seconds(60)))
      << "no result line: " << shown;
  EXPECT_NE(shown.find("cannot find USB device"), std::string::npos) << shown;
  EXPECT_EQ(shown.rfind(kRunCommand, 0), 0u) << shown;
}

}  // namespace
