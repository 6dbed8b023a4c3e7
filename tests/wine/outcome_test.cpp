// How a run ends as the user sees it: a result line taken from the tool's
// exit status, help for failures avrdude is known to report, and a dialog
// that takes no input but reading while the tool runs.
#include "burnlark_fixture.h"

namespace {

const char kCommand[] = "avrdude -p m8 -c usbasp -U flash:w:a.hex:a \r\n";
const int kInputs[] = {IDC_FLASH_FILE,    IDC_EEPROM_FILE, IDC_MCU_TYPE, IDC_BROWSE_FLASH,
                       IDC_BROWSE_EEPROM, IDC_WRITE_CHIP,  IDCANCEL};

struct ResultCase {
  const char* name;
  const char* script;
  const char* after;  // what follows the tool's output
};

class ResultLineTest : public BurnlarkTest, public testing::WithParamInterface<ResultCase> {};

TEST_P(ResultLineTest, ToolOutputStaysAndTheResultFollows) {
  InstallFakeTool(GetParam().script);
  Launch();
  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "");
  app_.Click(IDC_WRITE_CHIP);
  ASSERT_TRUE(driver::WaitUntil([&] { return FakeRunsEnded() == 1; }, std::chrono::seconds(30)));
  const std::string expected = WithResult(CommandAndFakeOutput(kCommand), GetParam().after);
  EXPECT_TRUE(driver::WaitUntil([&] { return app_.Text(IDC_OUTPUT) == expected; }, std::chrono::seconds(10)))
      << app_.Text(IDC_OUTPUT);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ResultLineTest,
    testing::Values(
        ResultCase{"Success",
                   "out Writing | ##################################################\nout avrdude done.  Thank you.\n",
                   "写芯片成功。"},
        ResultCase{"ExitOne", "err avrdude done.  Thank you.\nexit 1\n", "写芯片失败（avrdude 退出码 1）。"},
        ResultCase{"LastLineUnfinished", "outraw no line end\nexit 0\n", "写芯片成功。"},
        // Old firmware's harmless complaint is no failure and gets no help.
        ResultCase{"HarmlessWarning",
                   "err avrdude: warning: cannot set sck period. please check for usbasp firmware update.\nexit 0\n",
                   "写芯片成功。"},
        ResultCase{"KnownFailureGetsHelp",
                   "err avrdude error: cannot find USB device with vid=0x16c0 pid=0x5dc\nexit 1\n",
                   "写芯片失败（avrdude 退出码 1）。\r\n\r\n找不到 USBasp 编程器：请检查 USB 线是否插好。\r\n"
                   "若已插好，多半是没有装驱动：请用 Zadig 为 USBasp\r\n安装 WinUSB 或 libusbK 驱动。\r\n\r\n"
                   // Then which case it is: under Wine no USBasp is ever present.
                   "电脑没有看到 USBasp：请换一根 USB 线或换一个 USB 口试试，\r\n并看看编程器上的指示灯亮不亮。"},
        // Windows writes a crash status in hex; smaller ones stay decimal.
        ResultCase{"AccessViolation", "exit 3221225477\n", "写芯片失败（avrdude 退出码 0xC0000005）。"},
        ResultCase{"DllNotFound", "exit 3221225781\n", "写芯片失败（avrdude 退出码 0xC0000135）。"},
        ResultCase{"LargestDecimal", "exit 2147483647\n", "写芯片失败（avrdude 退出码 2147483647）。"},
        ResultCase{
            "UnknownPart",
            "err avrdude error: AVR part xyz not found\nerr \nerr Valid parts are:\nerr   m8 = ATmega8\nexit 1\n",
            "写芯片失败（avrdude 退出码 1）。\r\n\r\n"
            "avrdude 不认识所选的型号名。“单片机型号”列表来自 config.ini 里\r\n"
            "[MCUType] 小节的 MCUTypeString，每一项必须是 avrdude 的型号名，\r\n"
            "如 m8、m328p、t13、t2313。avrdude 认识的全部型号名列在上面的输出里。"},
        ResultCase{"ConfigUnreadable",
                   "err avrdude error: unable to process system wide configuration file (null)\nexit 1\n",
                   "写芯片失败（avrdude 退出码 1）。\r\n\r\n"
                   "avrdude 读不到它的配置文件 avrdude.conf：avrdude.conf 必须和\r\n"
                   "avrdude.exe 放在同一个文件夹里。重新解压下载的压缩包即可恢复。"},
        // A held USBasp: its own help, without the missing one's.
        ResultCase{"ProgrammerBusy",
                   "err avrdude warning: cannot open USB device: Permission denied\n"
                   "err avrdude error: cannot find USB device with vid=0x16c0 pid=0x5dc\nexit 1\n",
                   "写芯片失败（avrdude 退出码 1）。\r\n\r\n"
                   "USBasp 插着，但 avrdude 打不开它：它正被另一个程序占着\r\n"
                   "（其他编程软件，或另一个 Burnlark 窗口）。请关掉那个程序或等它\r\n"
                   "用完，再写一次；还不行就拔下 USBasp 重新插上。"}),
    [](const testing::TestParamInfo<ResultCase>& info) { return std::string(info.param.name); });

// With neither name avrdude only reads the chip's signature: a handy
// connection test, but nothing was written, and the result says so.
using ConnectionTest = BurnlarkTest;

TEST_F(ConnectionTest, BothNamesBlankSaysNothingWasWritten) {
  struct Case {
    const char* script;
    const char* result;
  };
  const Case cases[] = {
      {"err avrdude: Device signature = 0x1e9307 (probably m8)\nexit 0\n", "芯片连接正常，没有写入文件。"},
      {"err avrdude error: program enable: target does not answer (0x01)\nexit 1\n",
       "写芯片失败（avrdude 退出码 1）。"},
  };
  Launch();
  for (const Case& c : cases) {
    InstallFakeTool(c.script);
    app_.SetText(IDC_FLASH_FILE, "   ");
    app_.SetText(IDC_EEPROM_FILE, "");
    const int before = FakeRunsEnded();
    app_.Click(IDC_WRITE_CHIP);
    ASSERT_TRUE(driver::WaitUntil([&] { return FakeRunsEnded() == before + 1; }, std::chrono::seconds(30)));
    const std::string expected = WithResult(CommandAndFakeOutput("avrdude -p m8 -c usbasp \r\n"), c.result);
    EXPECT_TRUE(driver::WaitUntil([&] { return app_.Text(IDC_OUTPUT).compare(0, expected.size(), expected) == 0; },
                                  std::chrono::seconds(10)))
        << app_.Text(IDC_OUTPUT);
    WaitForRunEnd();
  }
}

class BusyTest : public BurnlarkTest {
 protected:
  void StartSlowRun() {
    InstallFakeTool("out starting\nrepeat 12 400 out progress ##\nout finished\nexit 1\n");
    Launch();
    app_.SetText(IDC_FLASH_FILE, "a.hex");
    app_.SetText(IDC_EEPROM_FILE, "");
    app_.Click(IDC_WRITE_CHIP);
    ASSERT_TRUE(driver::WaitUntil([&] { return app_.Text(IDC_OUTPUT).find("progress ##") != std::string::npos; },
                                  std::chrono::seconds(30)));
    ASSERT_EQ(FakeRunsEnded(), 0) << "the tool ended too early to check anything";
  }

  std::string Result() const { return WithResult(CommandAndFakeOutput(kCommand), "写芯片失败（avrdude 退出码 1）。"); }

  // The tool takes its time; once it has ended the result follows within moments.
  bool WaitForResult() {
    return driver::WaitUntil([&] { return FakeRunsEnded() == 1; }, std::chrono::seconds(60)) &&
           driver::WaitUntil([&] { return app_.Text(IDC_OUTPUT) == Result(); }, std::chrono::seconds(10));
  }

  HWND Focus() const {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(app_.Dialog(), nullptr), &info) ? info.hwndFocus : nullptr;
  }
};

TEST_F(BusyTest, InputsAreDisabledDuringTheRunAndBackAfterIt) {
  ASSERT_NO_FATAL_FAILURE(StartSlowRun());
  for (int id : kInputs) EXPECT_FALSE(IsWindowEnabled(app_.Item(id))) << "control " << id << " is enabled mid-run";
  EXPECT_TRUE(IsWindowEnabled(app_.Item(IDC_OUTPUT)));
  // Not left on the disabled 写芯片, where the keyboard would be dead: scrolling and copying work.
  EXPECT_EQ(Focus(), app_.Item(IDC_OUTPUT));
  ASSERT_TRUE(WaitForResult()) << app_.Text(IDC_OUTPUT);
  EXPECT_TRUE(driver::WaitUntil(
      [&] {
        for (int id : kInputs) {
          if (!IsWindowEnabled(app_.Item(id))) return false;
        }
        return true;
      },
      std::chrono::seconds(5)));
  EXPECT_EQ(Focus(), app_.Item(IDC_WRITE_CHIP));
}

TEST_F(BusyTest, ClicksAndKeysGivenDuringTheRunDoNotActAfterIt) {
  ASSERT_NO_FATAL_FAILURE(StartSlowRun());
  // An impatient double click, Enter and 退出, queued as real input is: the
  // buttons are disabled, but a click queued before that took effect still
  // arrives.
  app_.ClickEvenIfDisabled(IDC_WRITE_CHIP);
  app_.ClickEvenIfDisabled(IDC_WRITE_CHIP);
  app_.PressKey(IDC_OUTPUT, VK_RETURN);
  app_.ClickEvenIfDisabled(IDCANCEL);
  // Escape in the output area is a close request: it asks.
  app_.PressKey(IDC_OUTPUT, VK_ESCAPE);
  HWND question = app_.WaitForOwnedDialog(10000);
  ASSERT_NE(question, nullptr);
  PostMessageW(GetDlgItem(question, IDNO), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitForResult()) << app_.Text(IDC_OUTPUT);
  Sleep(1500);
  EXPECT_EQ(FakeRunsStarted(), 1) << "a second run started";
  EXPECT_TRUE(app_.Running()) << "the dialog ended after the run";
  EXPECT_EQ(app_.Text(IDC_OUTPUT), Result());
}

TEST_F(BusyTest, AReaderWhoScrolledUpKeepsHisPlaceAndTheEndShowsTheResult) {
  InstallFakeTool("burst out 20000\nrepeat 8 300 out more\nexit 1\n");
  Launch();
  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "");
  app_.Click(IDC_WRITE_CHIP);
  HWND output = app_.Item(IDC_OUTPUT);
  ASSERT_TRUE(driver::WaitUntil([&] { return app_.Text(IDC_OUTPUT).find("line 000399") != std::string::npos; },
                                std::chrono::seconds(30)));
  EXPECT_GT(SendMessageW(output, EM_GETFIRSTVISIBLELINE, 0, 0), 300) << "the view does not follow the output";
  SendMessageW(output, WM_VSCROLL, SB_TOP, 0);
  ASSERT_EQ(SendMessageW(output, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  ASSERT_TRUE(driver::WaitUntil(
      [&] {
        const std::string text = app_.Text(IDC_OUTPUT);
        return text.find("more\r\nmore\r\nmore\r\n") != std::string::npos;
      },
      std::chrono::seconds(30)));
  EXPECT_EQ(FakeRunsEnded(), 0) << "the tool ended too early to check anything";
  EXPECT_EQ(SendMessageW(output, EM_GETFIRSTVISIBLELINE, 0, 0), 0) << "new output pulled the view down";

  const std::string result = "写芯片失败（avrdude 退出码 1）。";
  ASSERT_TRUE(
      driver::WaitUntil([&] { return app_.Text(IDC_OUTPUT) == WithResult(CommandAndFakeOutput(kCommand), result); },
                        std::chrono::seconds(30)));
  const LRESULT lines = SendMessageW(output, EM_GETLINECOUNT, 0, 0);
  const LRESULT resultLine = lines - 2;  // the last line is the empty one after the result
  const LRESULT at = SendMessageW(output, EM_POSFROMCHAR, SendMessageW(output, EM_LINEINDEX, resultLine, 0), 0);
  RECT client;
  GetClientRect(output, &client);
  EXPECT_GE(static_cast<short>(HIWORD(at)), 0) << "the result line is above the view";
  EXPECT_LT(static_cast<short>(HIWORD(at)), client.bottom) << "the result line is below the view";
}

class CloseDuringRunTest : public BusyTest {
 protected:
  // Asks to close mid-run the way the close box does; returns the question.
  HWND AskToClose() {
    app_.CloseBox();
    HWND question = app_.WaitForOwnedDialog(10000);
    EXPECT_NE(question, nullptr);
    if (!question) return nullptr;
    EXPECT_EQ(app_.WindowText(question), "Burnlark");
    const auto texts = driver::StaticTexts(question);
    // Stopping mid-write costs the chip its contents: the question says so.
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "avrdude 正在写芯片。现在停止，芯片会只写了一半（或已被擦除），\r\n"
                        "需要重新写才能用。要停止 avrdude 并退出吗？"),
              texts.end());
    return question;
  }
};

TEST_F(CloseDuringRunTest, YesStopsTheToolSavesAndQuits) {
  InstallFakeTool("out started\nsleep 60000\nout never\n");
  WriteConfig("[MCUType]\r\nMCUTypeString=2313,m8\r\nLastMCUType=2313\r\n");
  Launch();
  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "b.hex");
  app_.ChooseComboEntry(IDC_MCU_TYPE, 1);
  app_.Click(IDC_WRITE_CHIP);
  ASSERT_TRUE(driver::WaitUntil([&] { return app_.Text(IDC_OUTPUT).find("started") != std::string::npos; },
                                std::chrono::seconds(30)));
  const std::string log = FakeLog();
  const DWORD toolId = std::stoul(log.substr(log.find("BEGIN ") + 6));
  HANDLE tool = OpenProcess(SYNCHRONIZE, FALSE, toolId);
  ASSERT_NE(tool, nullptr);

  HWND question = AskToClose();
  ASSERT_NE(question, nullptr);
  PostMessageW(GetDlgItem(question, IDYES), BM_CLICK, 0, 0);
  DWORD status = 1234;
  EXPECT_TRUE(app_.WaitForExit(15000, &status)) << "Burnlark did not quit";
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(WaitForSingleObject(tool, 10000), WAIT_OBJECT_0) << "the tool still runs";
  CloseHandle(tool);
  EXPECT_EQ(FakeRunsEnded(), 0) << "the tool was not stopped but ended by itself";
  const std::string config = Config();
  EXPECT_NE(config.find("SrcFilename=a.hex"), std::string::npos) << config;
  EXPECT_NE(config.find("SrcEEPROMFilename=b.hex"), std::string::npos) << config;
  EXPECT_NE(config.find("LastMCUType=m8"), std::string::npos) << config;
}

TEST_F(CloseDuringRunTest, NoLetsTheRunGoOn) {
  ASSERT_NO_FATAL_FAILURE(StartSlowRun());
  HWND question = AskToClose();
  ASSERT_NE(question, nullptr);
  PostMessageW(GetDlgItem(question, IDNO), BM_CLICK, 0, 0);
  EXPECT_TRUE(driver::WaitUntil([&] { return !IsWindow(question); }, std::chrono::seconds(10)));
  ASSERT_TRUE(WaitForResult()) << app_.Text(IDC_OUTPUT);
  EXPECT_TRUE(app_.Running());
  // After the run the close box closes as it always did.
  app_.CloseBox();
  EXPECT_TRUE(app_.WaitForExit(15000));
}

// The tool has exited and the result is on its way (here the output waits
// out a grandchild that holds the pipe in silence): a close asked for now has
// nothing left to stop, asks nothing and is not dropped.
TEST_F(CloseDuringRunTest, ACloseInTheRunsLastMomentClosesOnceTheResultIsIn) {
  InstallFakeTool("out done\nspawn holder\nexit 0\n");
  driver::WriteFileBytes(Path("holder"), "sleep 8000\n");
  Launch();
  app_.SetText(IDC_FLASH_FILE, "late.hex");
  app_.SetText(IDC_EEPROM_FILE, "");
  app_.Click(IDC_WRITE_CHIP);
  ASSERT_TRUE(driver::WaitUntil([&] { return FakeRunsEnded() >= 1; }, std::chrono::seconds(30)));
  ASSERT_TRUE(driver::Contains(FakeLog(), "END 0")) << "the tool itself has not exited";
  app_.CloseBox();
  EXPECT_EQ(app_.WaitForOwnedDialog(1500), nullptr) << "a question for a tool that had exited";
  DWORD status = 1234;
  EXPECT_TRUE(app_.WaitForExit(15000, &status)) << "the close was dropped";
  EXPECT_EQ(status, 0u);
  EXPECT_NE(Config().find("SrcFilename=late.hex"), std::string::npos) << Config();
}

// The system menu works during a run (About, minimise); only Close asks.
TEST_F(BusyTest, TheSystemMenuWorksDuringARun) {
  ASSERT_NO_FATAL_FAILURE(StartSlowRun());
  app_.SystemCommand(IDM_ABOUT);
  HWND about = app_.WaitForOwnedDialog(10000);
  ASSERT_NE(about, nullptr) << "About did nothing during the run";
  EXPECT_EQ(app_.WindowText(about), "关于 Burnlark");
  PostMessageW(GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
  EXPECT_TRUE(driver::WaitUntil([&] { return !IsWindow(about); }, std::chrono::seconds(10)));
  app_.SystemCommand(SC_MINIMIZE);
  EXPECT_TRUE(driver::WaitUntil([&] { return IsIconic(app_.Dialog()) != FALSE; }, std::chrono::seconds(10)));
  app_.SystemCommand(SC_RESTORE);
  EXPECT_TRUE(driver::WaitUntil([&] { return !IsIconic(app_.Dialog()); }, std::chrono::seconds(10)));
  ASSERT_TRUE(WaitForResult()) << app_.Text(IDC_OUTPUT);
}

// A logoff mid-write would leave the chip half written: refused during the
// run, allowed after it.
TEST_F(BusyTest, ALogoffIsRefusedOnlyDuringTheRun) {
  ASSERT_NO_FATAL_FAILURE(StartSlowRun());
  LRESULT allowed = 1;
  ASSERT_TRUE(app_.SendToDialog(WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, 10000, &allowed));
  EXPECT_EQ(allowed, FALSE) << "a logoff was allowed mid-write";
  ASSERT_TRUE(app_.SendToDialog(WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, 10000));
  ASSERT_TRUE(WaitForResult()) << app_.Text(IDC_OUTPUT);
  ASSERT_TRUE(
      driver::WaitUntil([&] { return IsWindowEnabled(app_.Item(IDC_WRITE_CHIP)) != FALSE; }, std::chrono::seconds(10)));
  ASSERT_TRUE(app_.SendToDialog(WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, 10000, &allowed));
  EXPECT_NE(allowed, FALSE) << "an idle Burnlark refused the logoff";
  EXPECT_TRUE(app_.Running());
}

}  // namespace
