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
  EXPECT_EQ(app_.Text(IDC_OUTPUT), "avrdude -p m8 -c usbasp -U flash:w:" + flash + ":a -U eeprom:w:你的EEPROM.hex:a\r\n");

  // A name that does not exist yet is accepted; blanks in it get quoted.
  EXPECT_EQ(Browse(IDC_BROWSE_EEPROM, eeprom, true), "你的EEPROM.hex");
  EXPECT_EQ(app_.Text(IDC_EEPROM_FILE), eeprom);
  EXPECT_EQ(app_.Text(IDC_OUTPUT),
            "avrdude -p m8 -c usbasp -U flash:w:" + flash + ":a -U \"eeprom:w:" + eeprom + ":a\"\r\n");

  // The next Browse starts in the folder of the path picked before, with its name.
  EXPECT_EQ(Browse(IDC_BROWSE_FLASH, "", false), "a.hex");
  EXPECT_EQ(app_.Text(IDC_FLASH_FILE), flash);
}

TEST_F(BrowseTest, CancelRestoresTheRememberedPath) {
  Launch();
  app_.SetText(IDC_EEPROM_FILE, "typed.hex");
  ASSERT_EQ(app_.Text(IDC_OUTPUT), "avrdude -p m8 -c usbasp -U flash:w:你的程序.hex:a -U eeprom:w:typed.hex:a\r\n");

  EXPECT_EQ(Browse(IDC_BROWSE_EEPROM, "", false), "你的EEPROM.hex");
  EXPECT_EQ(app_.Text(IDC_EEPROM_FILE), "你的EEPROM.hex");
  EXPECT_EQ(app_.Text(IDC_OUTPUT), "avrdude -p m8 -c usbasp -U flash:w:你的程序.hex:a -U eeprom:w:你的EEPROM.hex:a\r\n");
}

}  // namespace
