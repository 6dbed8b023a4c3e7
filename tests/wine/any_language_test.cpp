// Whatever the system's code page: the window shows its Chinese texts, a file
// name the code page cannot hold still reaches avrdude, and config.ini keeps
// code page 936. scripts/test.sh runs these in a prefix of code page 1252 as
// well as in the Chinese one.
#include "burnlark_fixture.h"
#include "programmer/tool_file_names_win.h"

namespace {

using AnyLanguageTest = BurnlarkTest;

std::wstring Wide936(const std::string& text) {
  std::wstring wide(MultiByteToWideChar(936, 0, text.data(), static_cast<int>(text.size()), nullptr, 0), L'\0');
  MultiByteToWideChar(936, 0, text.data(), static_cast<int>(text.size()), wide.data(), static_cast<int>(wide.size()));
  return wide;
}

void WriteWideNamedFile(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(Wide936(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// The file argument of the last run's "-U flash:w:<name>:a", as the tool's own runtime got it.
std::string FlashNameTheToolGot(const std::string& log) {
  const std::string word = "\nARG flash:w:";
  const std::size_t at = log.rfind(word);
  if (at == std::string::npos) return std::string();
  const std::size_t from = at + word.size(), end = log.find_first_of("\r\n", from);
  const std::string argument = log.substr(from, end - from);
  return argument.size() > 2 ? argument.substr(0, argument.size() - 2) : std::string();  // without ":a"
}

// The system's code page holds `name` as it is.
bool SystemHolds(const std::wstring& name) {
  BOOL usedDefault = FALSE;
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.c_str(), static_cast<int>(name.size()),
                                       nullptr, 0, nullptr, &usedDefault);
  return size > 0 && !usedDefault;
}

struct OddName {
  const char* name;
  std::wstring file;
  std::string inConfig;  // how config.ini holds it
};

class AnyNameTest : public BurnlarkTest, public testing::WithParamInterface<OddName> {};

TEST_P(AnyNameTest, ReachesTheToolSaysHowAndIsRememberedInCodePage936) {
  const std::wstring file = GetParam().file;
  const std::string program = ":020000000C94\r\n:00000001FF\r\n";
  driver::WriteFileBytes(Path("x.hex"), program);
  ASSERT_TRUE(MoveFileW(driver::Widen(Path("x.hex")).c_str(), (driver::Widen(folder_) + L"\\" + file).c_str()));
  InstallFakeTool("argv\n");
  Launch();
  app_.SetText(IDC_FLASH_FILE, "");
  app_.TypeTextWide(IDC_FLASH_FILE, file);
  app_.SetText(IDC_EEPROM_FILE, "");
  EXPECT_EQ(app_.TextWide(IDC_FLASH_FILE), file);
  const bool systemHoldsIt = SystemHolds(file);
  const std::wstring note = driver::Widen("本系统的代码页写不出文件名“") + file + driver::Widen("”");
  EXPECT_EQ(app_.TextWide(IDC_OUTPUT).find(note) == 0, !systemHoldsIt);

  ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
  WaitForRunEnd();
  ASSERT_TRUE(WaitForInputsBack(30));
  const std::string got = FlashNameTheToolGot(FakeLog());
  if (systemHoldsIt) {
    EXPECT_EQ(driver::Widen(got), file);
  } else {
    // Another name for the same file, one the system's code page holds.
    EXPECT_NE(driver::Widen(got), file);
    EXPECT_EQ(driver::ReadFileBytes(Path(got)), program) << got;
  }
  const std::wstring shown = app_.TextWide(IDC_OUTPUT);
  EXPECT_EQ(shown.find(note) == 0, !systemHoldsIt);
  EXPECT_NE(shown.find(driver::Widen("flash:w:" + got + ":a")), std::wstring::npos) << "the command in view ran";
  EXPECT_NE(shown.find(driver::Widen(kSuccess)), std::wstring::npos);

  ASSERT_TRUE(app_.Click(IDCANCEL));
  ASSERT_TRUE(app_.WaitForExit(15000));
  const std::string config = Config();
  EXPECT_NE(config.find("SrcFilename=" + GetParam().inConfig + "\r\n"), std::string::npos) << config;
  Launch();
  EXPECT_EQ(app_.TextWide(IDC_FLASH_FILE), file) << "the name comes back after a restart";
}

INSTANTIATE_TEST_SUITE_P(
    Names, AnyNameTest,
    testing::Values(OddName{"Chinese", L"\x56FA\x4EF6.hex", "固件.hex"},
                    // Korean and an emoji: code page 936 has no bytes for them; GB18030 gives each four.
                    OddName{"KoreanAndEmoji", L"\xD55C\xAE00\xD83D\xDE00.hex",
                            "\x83\x36\x84\x33\x82\x38\x84\x37\x94\x39\xFC\x36.hex"}),
    [](const testing::TestParamInfo<OddName>& info) { return info.param.name; });

TEST_F(AnyLanguageTest, ConfigIniIsReadAndWrittenInCodePage936) {
  WriteConfig(
      "[LastPath]\r\nSrcFilename=旧程序.hex\r\nSrcEEPROMFilename=数据.hex\r\n[MCUType]\r\n"
      "MCUTypeString=2313,m8\r\nLastMCUType=m8\r\n");
  Launch();
  EXPECT_EQ(app_.Text(IDC_FLASH_FILE), "旧程序.hex");
  EXPECT_EQ(app_.Text(IDC_EEPROM_FILE), "数据.hex");
  app_.SetText(IDC_FLASH_FILE, "");
  app_.TypeText(IDC_FLASH_FILE, "新程序.hex");
  ASSERT_TRUE(app_.Click(IDCANCEL));
  ASSERT_TRUE(app_.WaitForExit(15000));
  const std::string config = Config();
  EXPECT_NE(config.find("SrcFilename=新程序.hex\r\n"), std::string::npos) << config;
  EXPECT_NE(config.find("SrcEEPROMFilename=数据.hex\r\n"), std::string::npos) << config;
}

// The copy is the way left when a volume gives no 8.3 names, which Wine always gives: its mechanics are tested here.
TEST(ToolFileCopiesTest, ACopyHoldsTheFileForTheRunAndGoesWithItsFolderAfter) {
  const std::string folder = driver::MakeTestFolder("tool-file-copies");
  ASSERT_FALSE(folder.empty());
  const std::string bytes = ":00000001FF\r\n";
  WriteWideNamedFile(folder + "\\源.hex", bytes);
  const std::string copy = folder + "\\run\\program.hex";
  const programmer::ToolFileName name{folder + "\\源.hex", copy, programmer::ToolFileName::Way::Copy};
  {
    programmer::ToolFileCopies copies;
    ASSERT_FALSE(copies.Make({name}).has_value());
    EXPECT_EQ(driver::ReadFileBytes(copy), bytes);
    copies.Remove();
    EXPECT_FALSE(driver::FileExists(copy));
    EXPECT_FALSE(driver::FileExists(folder + "\\run")) << "the run's folder goes with its copy";

    // A file that is not there cannot be copied: it is named, with the
    // system's error, and the copy made before it goes again.
    const std::optional<programmer::CopyFailure> failed =
        copies.Make({name, {folder + "\\不在.hex", folder + "\\run\\eeprom.hex", programmer::ToolFileName::Way::Copy}});
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->given, folder + "\\不在.hex");
    EXPECT_EQ(failed->error, static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(driver::FileExists(copy));
    ASSERT_FALSE(copies.Make({name}).has_value());
  }
  EXPECT_FALSE(driver::FileExists(copy)) << "copies left at the end are removed";
}

// A crash leaves a run's copies and serial image behind; the next start
// removes those of ended processes, never those of another Burnlark at work.
TEST_F(AnyLanguageTest, AStartRemovesWhatEndedProcessesLeftBehind) {
  // An id that names no process: one of a process that has ended would do on
  // Windows, but Wine gives the next process (the Burnlark started here) the
  // lowest free id, which is that one again.
  const std::string ended = "4000000000";
  const std::string alive = std::to_string(GetCurrentProcessId());

  char temp[MAX_PATH + 1] = {};
  ASSERT_GT(GetTempPathA(MAX_PATH + 1, temp), 0u);
  const struct {
    std::string path;
    bool removed;
  } leftovers[] = {
      {std::string(temp) + "Burnlark-" + ended, true},
      {std::string(temp) + "Burnlark-" + alive, false},
      {std::string(temp) + "burnlark-serial-" + ended + ".hex", true},
      {Path("burnlark-serial-" + ended + ".hex"), true},
      {Path("burnlark-serial-" + alive + ".hex"), false},
      {Path("burnlark-serial-" + ended + ".hex.bak"), false},
  };
  for (const auto& leftover : leftovers) {
    if (leftover.path.find(".hex") != std::string::npos) {
      driver::WriteFileBytes(leftover.path, ":00000001FF\r\n");
    } else {
      ASSERT_TRUE(CreateDirectoryA(leftover.path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
      driver::WriteFileBytes(leftover.path + "\\program.hex", ":00000001FF\r\n");
    }
  }
  Launch();
  for (const auto& leftover : leftovers) {
    EXPECT_EQ(driver::FileExists(leftover.path), !leftover.removed) << leftover.path;
    DeleteFileA((leftover.path + "\\program.hex").c_str());
    RemoveDirectoryA(leftover.path.c_str());
    DeleteFileA(leftover.path.c_str());
  }
}

TEST(ToolFileCopiesTest, AMissingFileIsPassedAsGivenForAvrdudeToSaySo) {
  const std::string folder = driver::MakeTestFolder("tool-file-missing");
  ASSERT_FALSE(folder.empty());
  const programmer::ToolFileName name = programmer::PassableFileName(folder + "\\不在.hex", "program.hex");
  EXPECT_EQ(name.way, programmer::ToolFileName::Way::AsGiven);
  EXPECT_EQ(name.passed, name.given);
}

}  // namespace
