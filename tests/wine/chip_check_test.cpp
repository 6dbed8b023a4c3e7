// 读出芯片, 校验, 擦除芯片 and 识别芯片 end to end: the real avrdude 7.3 with the
// simulated USBasp, whose chip memories the tests read and change as files.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver/intel_hex.h"
#include "resource.h"
#include "simulated_chip_fixture.h"

namespace {

using driver::Contains;

struct CheckChip {
  const SimulatedChip* chip;
  const char* factoryFuses;  // fuses.bin: low, high, extended, lock
  const char* eesaveFuses;   // the same with EESAVE programmed
};

class ChipCheckTest : public SimulatedChipFixture {
 protected:
  // The real avrdude behind the bridge, with `chip` on the simulated cable.
  void UseChip(const SimulatedChip& chip, const std::string& fault = "") {
    const char* lib = std::getenv("USBASP_SIM_LIB");
    ASSERT_NE(lib, nullptr) << "USBASP_SIM_LIB names the simulator library";
    std::string settings = "LD_PRELOAD=" + std::string(lib) + "\nUSBASP_SIM_CHIP=" + chip.name +
                           "\nUSBASP_SIM_STATE_DIR=" + driver::WindowsToUnixPath(state_) + "\n";
    if (!fault.empty()) settings += "USBASP_SIM_FAULT=" + fault + "\n";
    InstallRealTool(settings);
  }

  // Types `name` into the save dialog that opens next and confirms it, and a replace question too.
  void SaveAs(const std::string& name) {
    HWND dialog = app_.WaitForOwnedDialog(20000);
    ASSERT_NE(dialog, nullptr) << "no save dialog for " << name;
    HWND box = nullptr;
    ASSERT_TRUE(driver::WaitUntil([&] { return (box = FileNameBox(dialog)) != nullptr; }, std::chrono::seconds(10)));
    SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(driver::Widen(name).c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    driver::WaitUntil(
        [&] {
          if (!IsWindow(dialog)) return true;
          if (HWND replace = driver::WaitForDialogOwnedBy(app_.ProcessId(), dialog, 0)) {
            PostMessageW(replace, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(replace, IDYES)));
          }
          return false;
        },
        std::chrono::seconds(10));
    ASSERT_FALSE(IsWindow(dialog)) << "the save dialog for " << name << " stayed open";
  }

  // 读出芯片 into `flash` and `eeprom`; the output area after the run.
  std::string ReadBack(const std::string& flash, const std::string& eeprom) {
    const std::string before = app_.Text(IDC_OUTPUT);
    app_.SystemCommand(IDM_READ_CHIP);
    SaveAs(flash);
    SaveAs(eeprom);
    AwaitRun(before);
    return app_.Text(IDC_OUTPUT);
  }

  // A temporary file of a read left in the folder.
  bool TemporaryFileLeft() const {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(Path("~burnlark-read-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
  }

  void SetFuses(const std::string& bytes) { driver::WriteFileBytes(state_ + "\\fuses.bin", bytes); }
  std::string Status() const { return app_.Text(IDC_STATUS); }
};

class ChipChecksTest : public ChipCheckTest, public testing::WithParamInterface<CheckChip> {};

TEST_P(ChipChecksTest, AWrittenChipReadsBackVerifiesAndErasesAsEesaveSays) {
  const SimulatedChip& chip = *GetParam().chip;
  UseChip(chip);
  OfferChip(chip);
  ExpectBothFilesWritten(chip, 7);
  const std::string flash = Memory("flash.bin"), eeprom = Memory("eeprom.bin");

  std::string shown = ReadBack(Path("r.hex"), Path("r.eep"));
  EXPECT_TRUE(Contains(shown, "-U lock:r:-:h -U flash:r:")) << shown;
  EXPECT_FALSE(Contains(shown, " -e")) << "a read must never erase\n" << shown;
  EXPECT_TRUE(Contains(shown, "读出成功")) << shown;
  EXPECT_EQ(Status(), "读出成功");
  EXPECT_TRUE(driver::MemoryOfIntelHex(driver::ReadFileBytes(Path("r.hex")), chip.flash) == flash)
      << "the file read differs from the chip's flash";
  EXPECT_TRUE(driver::MemoryOfIntelHex(driver::ReadFileBytes(Path("r.eep")), chip.eeprom) == eeprom)
      << "the file read differs from the chip's EEPROM";
  EXPECT_FALSE(TemporaryFileLeft());

  // The files read, put in the boxes, verify against the chip.
  app_.SetText(IDC_FLASH_FILE, "r.hex");
  app_.SetText(IDC_EEPROM_FILE, "r.eep");
  shown = CheckChip(IDM_VERIFY_CHIP);
  EXPECT_TRUE(Contains(shown, "-U flash:v:r.hex:a -U eeprom:v:r.eep:a")) << shown;
  EXPECT_TRUE(Contains(shown, "校验通过")) << shown;
  EXPECT_EQ(Status(), "校验通过");
  EXPECT_TRUE(Memory("flash.bin") == flash && Memory("eeprom.bin") == eeprom) << "a verify changed the chip";

  // One byte of the chip's flash changes: the verify names its address.
  std::string changed = flash;
  changed[0x21] = static_cast<char>(changed[0x21] ^ 0x5A);
  driver::WriteFileBytes(state_ + "\\flash.bin", changed);
  shown = CheckChip(IDM_VERIFY_CHIP);
  EXPECT_TRUE(Contains(shown, "校验不通过：程序（flash） 地址 0x0021 处不同")) << shown;
  EXPECT_TRUE(Contains(Status(), "0x0021")) << Status();

  // An erase asks first, naming the lock bits and EESAVE.
  const std::string before = app_.Text(IDC_OUTPUT);
  app_.SystemCommand(IDM_ERASE_CHIP);
  HWND ask = app_.WaitForOwnedDialog(10000);
  ASSERT_NE(ask, nullptr) << "no question before the erase";
  const std::string question = driver::StaticTextLines(ask);
  EXPECT_TRUE(Contains(question, "加密位") && Contains(question, "EESAVE")) << question;
  driver::ClickButton(ask, IDYES);
  AwaitRun(before);
  EXPECT_TRUE(Contains(app_.Text(IDC_OUTPUT), "擦除完成")) << app_.Text(IDC_OUTPUT);
  EXPECT_TRUE(Memory("flash.bin") == std::string(chip.flash, '\xFF'));
  EXPECT_TRUE(Memory("eeprom.bin") == std::string(chip.eeprom, '\xFF')) << "EESAVE unprogrammed: EEPROM erased";

  // With EESAVE programmed the EEPROM stays.
  SetFuses(std::string(GetParam().eesaveFuses, 4));
  driver::WriteFileBytes(state_ + "\\eeprom.bin", eeprom);
  driver::WriteFileBytes(state_ + "\\flash.bin", flash);
  app_.SystemCommand(IDM_ERASE_CHIP);
  ask = app_.WaitForOwnedDialog(10000);
  ASSERT_NE(ask, nullptr);
  const std::string beforeSecond = app_.Text(IDC_OUTPUT);
  driver::ClickButton(ask, IDYES);
  AwaitRun(beforeSecond);
  EXPECT_TRUE(Memory("flash.bin") == std::string(chip.flash, '\xFF'));
  EXPECT_TRUE(Memory("eeprom.bin") == eeprom) << "EESAVE programmed: EEPROM kept";
}

INSTANTIATE_TEST_SUITE_P(Chips, ChipChecksTest,
                         testing::Values(CheckChip{&kM8, "\xE1\xD9\xFF\xFF", "\xE1\xD1\xFF\xFF"},
                                         CheckChip{&kT2313, "\x64\xDF\xFF\xFF", "\x64\x9F\xFF\xFF"}),
                         [](const testing::TestParamInfo<CheckChip>& info) { return info.param.chip->name; });

TEST_F(ChipCheckTest, IdentifyOffersThePartsOfTheSignatureAndPicksTheOneChosen) {
  // avrdude 7.3 for Windows: its avrdude.conf beside the program names the parts.
  InstallSimulatorBuild("USBASP_SIM_CHIP=t2313\r\n");
  WriteConfig("[MCUType]\r\nMCUTypeString=m8,m328p\r\nLastMCUType=m8\r\n");
  Launch();
  const std::string before = app_.Text(IDC_OUTPUT);
  app_.SystemCommand(IDM_IDENTIFY_CHIP);
  // t2313 and t2313a share 1E 91 0A: the user says which, and no "不再询问" goes with a question that is no fix.
  HWND question = driver::WaitForDialogOwnedBy(app_.ProcessId(), app_.Dialog(), 60000);
  ASSERT_NE(question, nullptr) << "no choice of parts: " << app_.Text(IDC_OUTPUT);
  HWND list = GetDlgItem(question, IDC_FIX_PARTS);
  std::vector<std::wstring> choices;
  for (LRESULT i = 0, n = SendMessageW(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
    std::wstring entry(SendMessageW(list, LB_GETTEXTLEN, i, 0) + 1, L'\0');
    entry.resize(SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&entry[0])));
    choices.push_back(entry);
  }
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_TRUE(choices[0] == driver::Widen("ATtiny2313（t2313）"));
  EXPECT_TRUE(choices[1] == driver::Widen("ATtiny2313A（t2313a）"));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(question, IDC_FIX_DONT_ASK)));
  driver::ClickButton(question, IDYES);
  AwaitRun(before);

  const std::string shown = app_.Text(IDC_OUTPUT);
  EXPECT_TRUE(Contains(shown, "avrdude -p m8 -c usbasp -n")) << shown;
  EXPECT_TRUE(Contains(shown, "签名是 1E 91 0A")) << shown;
  EXPECT_TRUE(Contains(shown, "已在“单片机型号”里选上 t2313")) << shown;
  EXPECT_EQ(app_.ComboText(IDC_MCU_TYPE), "t2313");
  EXPECT_EQ(Status(), "识别出：t2313");
  EXPECT_TRUE(Contains(Config(), "MCUTypeString=m8,m328p,t2313")) << Config();

  // Now the part picked answers.
  EXPECT_TRUE(Contains(CheckChip(IDM_IDENTIFY_CHIP), "就是所选的 t2313")) << app_.Text(IDC_OUTPUT);
}

TEST_F(ChipCheckTest, AReadThatFailsHalfwayLeavesTheOldFileAndNoTemporaryOne) {
  UseChip(kM8, "unplugged-mid-read");
  OfferChip(kM8);
  driver::WriteFileBytes(Path("r.hex"), "the old file\r\n");
  Launch();
  const std::string shown = ReadBack(Path("r.hex"), Path("r.eep"));
  EXPECT_TRUE(Contains(shown, "读出失败")) << shown;
  EXPECT_TRUE(Contains(shown, "原来的文件没有改动")) << shown;
  EXPECT_TRUE(Contains(Status(), "读出失败")) << Status();
  EXPECT_EQ(driver::ReadFileBytes(Path("r.hex")), "the old file\r\n");
  EXPECT_FALSE(driver::FileExists(Path("r.eep")));
  EXPECT_FALSE(TemporaryFileLeft());
}

TEST_F(ChipCheckTest, AReadWhoseToolDoesNotStartLeavesNoTemporaryFile) {
  OfferChip(kM8);  // and no avrdude.exe beside the program
  Launch();
  app_.SystemCommand(IDM_READ_CHIP);
  SaveAs(Path("r.hex"));
  SaveAs(Path("r.eep"));
  HWND box = app_.WaitForOwnedDialog(20000);
  ASSERT_NE(box, nullptr) << "no message that avrdude did not start";
  driver::ClickButton(box, IDOK);
  EXPECT_TRUE(WaitForInputsBack(30));
  EXPECT_FALSE(TemporaryFileLeft());
  EXPECT_FALSE(driver::FileExists(Path("r.hex")));
}

TEST_F(ChipCheckTest, ALockedChipIsReportedFromTheSameRunAndNoFileIsWritten) {
  UseChip(kM8);
  OfferChip(kM8);
  driver::WriteFileBytes(state_ + "\\flash.bin", driver::RandomBytes(kM8.flash, 9));
  SetFuses(std::string("\xE1\xD9\xFF\xFC", 4));
  Launch();
  const std::string shown = ReadBack(Path("r.hex"), Path("r.eep"));
  EXPECT_TRUE(Contains(shown, "芯片已加密（加密字节 0xFC 禁止读出）")) << shown;
  EXPECT_FALSE(Contains(shown, "成功")) << shown;
  EXPECT_EQ(Status(), "芯片已加密，不能读出");
  EXPECT_FALSE(driver::FileExists(Path("r.hex")));
  EXPECT_FALSE(driver::FileExists(Path("r.eep")));
  EXPECT_FALSE(TemporaryFileLeft());
}

}  // namespace
