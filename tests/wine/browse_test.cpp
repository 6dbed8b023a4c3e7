// The two "浏览..." buttons: the open-file dialog, driven as a user drives it.
#include "burnlark_fixture.h"

namespace {

using BrowseTest = BurnlarkTest;

constexpr int kFileNameCombo = 0x47C;  // cmb13, the Explorer-style dialog's name box
constexpr int kFileNameEdit = 0x480;   // edt1, where there is no combo

HWND FileNameBox(HWND dialog) {
  HWND box = GetDlgItem(dialog, kFileNameCombo);
  return box ? box : GetDlgItem(dialog, kFileNameEdit);
}

// Opens the dialog with `button`, returns what its name box proposed, then
// types `name` and confirms it, or cancels.
std::string Browse(driver::Burnlark& app, int button, const std::string& name, bool confirm) {
  app.Click(button);
  HWND dialog = app.WaitForOwnedDialog(20000);
  EXPECT_NE(dialog, nullptr);
  if (!dialog) return std::string();
  HWND box = nullptr;
  driver::WaitUntil([&] { return (box = FileNameBox(dialog)) != nullptr; }, std::chrono::seconds(10));
  const std::string proposed = app.WindowText(box);
  RECT owner, own;
  GetWindowRect(app.Dialog(), &owner);
  GetWindowRect(dialog, &own);
  EXPECT_NEAR((own.left + own.right) / 2, (owner.left + owner.right) / 2, 2) << "centred over the main dialog";
  EXPECT_NEAR((own.top + own.bottom) / 2, (owner.top + owner.bottom) / 2, 2) << "centred over the main dialog";
  if (confirm) {
    std::wstring typed(MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, &typed[0], static_cast<int>(typed.size()));
    SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  } else {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
  }
  EXPECT_TRUE(driver::WaitUntil([&] { return !IsWindow(dialog); }, std::chrono::seconds(10)));
  return proposed;
}

TEST_F(BrowseTest, ConfirmedPathsBecomeTheNamesAndThePreview) {
  const std::string flash = Path("a.hex");
  CreateDirectoryA(Path("My Files").c_str(), nullptr);
  const std::string eeprom = Path("My Files\\e.hex");
  driver::WriteFileBytes(flash, ":00000001FF\r\n");
  Launch();

  EXPECT_EQ(Browse(app_, IDC_BROWSE_FLASH, flash, true), "你的程序.hex") << "the first Browse proposes the default";
  EXPECT_EQ(app_.Text(IDC_FLASH_FILE), flash);
  EXPECT_EQ(app_.Text(IDC_OUTPUT), "avrdude -p m8 -c usbasp -U flash:w:" + flash + ":a -U eeprom:w:你的EEPROM.hex:a\r\n");

  // A name that does not exist yet is accepted; blanks in it get quoted.
  EXPECT_EQ(Browse(app_, IDC_BROWSE_EEPROM, eeprom, true), "你的EEPROM.hex");
  EXPECT_EQ(app_.Text(IDC_EEPROM_FILE), eeprom);
  EXPECT_EQ(app_.Text(IDC_OUTPUT),
            "avrdude -p m8 -c usbasp -U flash:w:" + flash + ":a -U \"eeprom:w:" + eeprom + ":a\"\r\n");

  // The next Browse starts in the folder of the path picked before, with its name.
  EXPECT_EQ(Browse(app_, IDC_BROWSE_FLASH, "", false), "a.hex");
  EXPECT_EQ(app_.Text(IDC_FLASH_FILE), flash);
}

TEST_F(BrowseTest, CancelRestoresTheRememberedPath) {
  Launch();
  app_.SetText(IDC_EEPROM_FILE, "typed.hex");
  ASSERT_EQ(app_.Text(IDC_OUTPUT), "avrdude -p m8 -c usbasp -U flash:w:你的程序.hex:a -U eeprom:w:typed.hex:a\r\n");

  EXPECT_EQ(Browse(app_, IDC_BROWSE_EEPROM, "", false), "你的EEPROM.hex");
  EXPECT_EQ(app_.Text(IDC_EEPROM_FILE), "你的EEPROM.hex");
  EXPECT_EQ(app_.Text(IDC_OUTPUT), "avrdude -p m8 -c usbasp -U flash:w:你的程序.hex:a -U eeprom:w:你的EEPROM.hex:a\r\n");
}

}  // namespace
