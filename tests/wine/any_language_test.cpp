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

TEST_F(AnyLanguageTest, AFileTheSystemCannotNameStillReachesTheToolAndTheOutputSaysHow) {
  const std::string program = ":020000000C94\r\n:00000001FF\r\n";
  WriteWideNamedFile(Path("固件.hex"), program);
  InstallFakeTool("argv\n");
  Launch();
  app_.SetText(IDC_FLASH_FILE, "固件.hex");
  app_.SetText(IDC_EEPROM_FILE, "");
  const bool systemHoldsIt = GetACP() == 936;
  const std::string note = "本系统的代码页写不出文件名“固件.hex”";
  EXPECT_EQ(app_.Text(IDC_OUTPUT).find(note) == 0, !systemHoldsIt) << app_.Text(IDC_OUTPUT);

  ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
  WaitForRunEnd();
  ASSERT_TRUE(WaitForInputsBack(30));
  const std::string got = FlashNameTheToolGot(FakeLog());
  if (systemHoldsIt) {
    EXPECT_EQ(got, "固件.hex");
  } else {
    // Another name for the same file, one the system's code page holds.
    EXPECT_NE(got, "固件.hex");
    EXPECT_EQ(driver::ReadFileBytes(Path(got)), program) << got;
  }
  const std::string shown = app_.Text(IDC_OUTPUT);
  EXPECT_EQ(shown.find(note) == 0, !systemHoldsIt) << shown;
  EXPECT_NE(shown.find("flash:w:" + got + ":a"), std::string::npos) << "the command in view is the one that ran\n"
                                                                    << shown;
  EXPECT_NE(shown.find(kSuccess), std::string::npos) << shown;
}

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
    ASSERT_TRUE(copies.Make({name}));
    EXPECT_EQ(driver::ReadFileBytes(copy), bytes);
    copies.Remove();
    EXPECT_FALSE(driver::FileExists(copy));
    EXPECT_FALSE(driver::FileExists(folder + "\\run")) << "the run's folder goes with its copy";

    EXPECT_FALSE(copies.Make({{folder + "\\不在.hex", copy, programmer::ToolFileName::Way::Copy}}))
        << "a file that is not there cannot be copied";
    ASSERT_TRUE(copies.Make({name}));
  }
  EXPECT_FALSE(driver::FileExists(copy)) << "copies left at the end are removed";
}

TEST(ToolFileCopiesTest, AMissingFileIsPassedAsGivenForAvrdudeToSaySo) {
  const std::string folder = driver::MakeTestFolder("tool-file-missing");
  ASSERT_FALSE(folder.empty());
  const programmer::ToolFileName name = programmer::PassableFileName(folder + "\\不在.hex", "program.hex");
  EXPECT_EQ(name.way, programmer::ToolFileName::Way::AsGiven);
  EXPECT_EQ(name.passed, name.given);
}

}  // namespace
