// The two "浏览..." buttons: the open-file dialog, driven as a user drives it.
#include "burnlark_fixture.h"

namespace {

using BrowseTest = BurnlarkTest;

TEST_F(BrowseTest, ConfirmedPathsBecomeTheNamesAndThePreview) {
  const std::string flash = Path("a.hex");
  CreateDirectoryA(Path("My Files").c_str(), nullptr);
  const std::string eeprom = Path("My Files\\e.hex");
  driver::WriteFileBytes(flash, ":00000001FF\r\n");
  Launch();

  EXPECT_EQ(Browse(IDC_BROWSE_FLASH, flash, true), "你的程序.hex") << "the first Browse proposes the default";
  EXPECT_EQ(app_.Text(IDC_FLASH_FILE), flash);
  EXPECT_EQ(app_.Text(IDC_OUTPUT),
            "avrdude -p m8 -c usbasp -U flash:w:" + flash + ":a -U eeprom:w:你的EEPROM.hex:a\r\n");

  // A name that does not exist yet is accepted; blanks in it get quoted.
  EXPECT_EQ(Browse(IDC_BROWSE_EEPROM, eeprom, true), "你的EEPROM.hex");
  EXPECT_EQ(app_.Text(IDC_EEPROM_FILE), eeprom);
  EXPECT_EQ(app_.Text(IDC_OUTPUT),
            "avrdude -p m8 -c usbasp -U flash:w:" + flash + ":a -U \"eeprom:w:" + eeprom + ":a\"\r\n");

  // The next Browse starts in the folder of the path picked before, with its name.
  EXPECT_EQ(Browse(IDC_BROWSE_FLASH, "", false), "a.hex");
  EXPECT_EQ(app_.Text(IDC_FLASH_FILE), flash);
}

TEST_F(BrowseTest, CancelChangesNothing) {
  Launch();
  app_.TypeText(IDC_EEPROM_FILE, "typed.hex");
  const std::string preview = app_.Text(IDC_OUTPUT);
  ASSERT_NE(preview.find("eeprom:w:typed.hex:a"), std::string::npos) << preview;

  EXPECT_EQ(Browse(IDC_BROWSE_EEPROM, "", false), "你的EEPROM.hex");
  EXPECT_EQ(app_.Text(IDC_EEPROM_FILE), "typed.hex");
  EXPECT_EQ(app_.Text(IDC_OUTPUT), preview);
}

// Windows' open dialog moves the current folder to the picked file's; the
// tool then starts there and the folder (a USB stick) cannot be ejected.
// Wine's leaves it alone, so the test moves it while the dialog is open.
TEST_F(BrowseTest, TheCurrentFolderStaysWhereTheProgramStarted) {
  InstallFakeTool("exit 0\n");
  const std::string stick = Path("stick");
  ASSERT_TRUE(CreateDirectoryA(stick.c_str(), nullptr));
  driver::WriteFileBytes(stick + "\\a.hex", ":00000001FF\r\n");
  Launch();
  for (bool confirm : {true, false}) {
    Browse(IDC_BROWSE_FLASH, stick + "\\a.hex", confirm, [&] { ASSERT_TRUE(app_.MoveCurrentFolder(stick)); });
    app_.SetText(IDC_EEPROM_FILE, "");
    const int runs = FakeRunsEnded();
    app_.Click(IDC_WRITE_CHIP);
    ASSERT_TRUE(driver::WaitUntil([&] { return FakeRunsEnded() == runs + 1; }, std::chrono::seconds(30)));
    WaitForRunEnd();
    const std::string log = FakeLog();
    const std::size_t cwd = log.rfind("\nCWD ");
    ASSERT_NE(cwd, std::string::npos) << log;
    std::string escaped;  // the log doubles each backslash
    for (char c : folder_) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    EXPECT_EQ(log.substr(cwd + 5, log.find('\r', cwd) - cwd - 5), escaped)
        << (confirm ? "after a pick" : "after a cancel");
  }
}

}  // namespace

namespace {

TEST_F(BrowseTest, HexFirstThenEepromImagesAndAllFiles) {
  Launch();
  EXPECT_EQ(BrowseFilters(IDC_BROWSE_FLASH),
            (std::vector<std::wstring>{L"HEX File(*.hex)", driver::Widen("所有文件 (*.*)")}));
  EXPECT_EQ(BrowseFilters(IDC_BROWSE_EEPROM),
            (std::vector<std::wstring>{L"HEX File(*.hex)", driver::Widen("EEPROM文件(*.eep;*.hex)"),
                                       driver::Widen("所有文件 (*.*)")}));
}

TEST_F(BrowseTest, ANameInAnyScriptIsTakenAndOneNoTextHoldsIsRefused) {
  // Thai and an emoji, which code page 936 has no bytes for; and half a
  // surrogate pair, typed, since Wine cannot make a file so named.
  const std::wstring odd = driver::Widen(folder_) + L"\\\x0E01\xD83D\xDE00.hex";
  const std::wstring broken = driver::Widen(folder_) + L"\\\x0E01\xDC00.hex";
  HANDLE file = CreateFileW(odd.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  Launch();
  BrowseWide(IDC_BROWSE_FLASH, odd, true);
  ASSERT_TRUE(driver::WaitUntil([&] { return app_.TextWide(IDC_FLASH_FILE) == odd; }, std::chrono::seconds(10)));

  BrowseWide(IDC_BROWSE_FLASH, broken, true);
  HWND box = app_.WaitForOwnedDialog(10000);
  ASSERT_NE(box, nullptr);
  std::wstring text;
  for (const std::wstring& part : driver::StaticTextsWide(box)) text += part;
  EXPECT_NE(text.find(broken), std::wstring::npos) << "the message shows the name as it is";
  PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  EXPECT_TRUE(driver::WaitUntil([&] { return !IsWindow(box); }, std::chrono::seconds(10)));
  EXPECT_EQ(app_.TextWide(IDC_FLASH_FILE), odd) << "a refused name changes nothing";
}

}  // namespace
