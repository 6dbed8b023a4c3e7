// "写芯片" with the real avrdude (through the bridge) and a simulated USBasp
// with a simulated chip behind it: the chip must end up holding the files.
#include <algorithm>
#include <cstdlib>

#include "driver/intel_hex.h"
#include "simulated_chip_fixture.h"

namespace {

using driver::IntelHex;
using driver::RandomBytes;

using driver::Contains;

class SimulatedChipTest : public SimulatedChipFixture {
 protected:
  void SetUp() override {
    SimulatedChipFixture::SetUp();
    const char* lib = std::getenv("USBASP_SIM_LIB");
    ASSERT_NE(lib, nullptr) << "USBASP_SIM_LIB names the simulator library";
    library_ = lib;
  }

  // The real avrdude, preloaded with the simulator of `chip`.
  void InstallSimulatedProgrammer(const SimulatedChip& chip, const std::string& fault = "") {
    std::string settings = "LD_PRELOAD=" + library_ + "\nUSBASP_SIM_CHIP=" + chip.name +
                           "\nUSBASP_SIM_STATE_DIR=" + driver::WindowsToUnixPath(state_) + "\n";
    if (!fault.empty()) settings += "USBASP_SIM_FAULT=" + fault + "\n";
    InstallRealTool(settings);
    OfferChip(chip);
  }

  std::string library_;
};

class BothMemoriesTest : public SimulatedChipTest, public testing::WithParamInterface<const SimulatedChip*> {};

TEST_P(BothMemoriesTest, ChipHoldsBothFilesByteForByte) {
  InstallSimulatedProgrammer(*GetParam());
  ExpectBothFilesWritten(*GetParam(), 1);
}

INSTANTIATE_TEST_SUITE_P(Chips, BothMemoriesTest, testing::Values(&kM8, &kT2313), ChipName);

TEST_F(SimulatedChipTest, EachMemoryAloneOrNeither) {
  const std::string flash = RandomBytes(3000, 3), eeprom = RandomBytes(100, 4);
  driver::WriteFileBytes(Path("a.hex"), IntelHex(flash));
  driver::WriteFileBytes(Path("b.hex"), IntelHex(eeprom));
  InstallSimulatedProgrammer(kM8);
  Launch();

  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "");
  std::string shown = WriteChip();
  EXPECT_TRUE(Contains(shown, "3000 bytes of flash verified")) << shown;
  EXPECT_FALSE(Contains(shown, "eeprom"));
  EXPECT_TRUE(Memory("flash.bin") == driver::ErasedMemoryHolding(kM8.flash, flash));

  // EEPROM only: no erase, the flash stays as it was.
  app_.SetText(IDC_FLASH_FILE, "");
  app_.SetText(IDC_EEPROM_FILE, "b.hex");
  shown = WriteChip();
  EXPECT_TRUE(Contains(shown, "100 bytes of eeprom verified")) << shown;
  EXPECT_TRUE(Memory("eeprom.bin").substr(0, 100) == eeprom);
  EXPECT_TRUE(Memory("flash.bin") == driver::ErasedMemoryHolding(kM8.flash, flash));

  // Neither: avrdude only talks to the chip.
  app_.SetText(IDC_EEPROM_FILE, "");
  const std::string before = Memory("flash.bin") + Memory("eeprom.bin");
  shown = WriteChip();
  EXPECT_EQ(shown.rfind("avrdude -p m8 -c usbasp \r\n", 0), 0u) << shown;
  EXPECT_TRUE(Contains(shown, "device signature = 0x1e9307")) << shown;
  EXPECT_TRUE(Memory("flash.bin") + Memory("eeprom.bin") == before);
}

TEST_F(SimulatedChipTest, BrowsePickedPathsWithBlanksAndChineseFolders) {
  const std::string flash = RandomBytes(1500, 5), eeprom = RandomBytes(64, 6);
  CreateDirectoryA(Path("My Files").c_str(), nullptr);
  CreateDirectoryA(Path("固件").c_str(), nullptr);
  const std::string flashPath = Path("My Files\\闪存 a.hex"), eepromPath = Path("固件\\b.hex");
  driver::WriteFileBytes(flashPath, IntelHex(flash));
  driver::WriteFileBytes(eepromPath, IntelHex(eeprom));
  InstallSimulatedProgrammer(kM8);
  Launch();
  Browse(IDC_BROWSE_FLASH, flashPath, true);
  Browse(IDC_BROWSE_EEPROM, eepromPath, true);
  ASSERT_EQ(app_.Text(IDC_FLASH_FILE), flashPath);

  const std::string shown = WriteChip();
  EXPECT_EQ(shown.rfind(
                "avrdude -p m8 -c usbasp -U \"flash:w:" + flashPath + ":a\" -U eeprom:w:" + eepromPath + ":a \r\n", 0),
            0u)
      << shown;
  EXPECT_TRUE(Contains(shown, "1500 bytes of flash verified")) << shown;
  EXPECT_TRUE(Contains(shown, "64 bytes of eeprom verified")) << shown;
  EXPECT_TRUE(Memory("flash.bin") == driver::ErasedMemoryHolding(kM8.flash, flash));
  EXPECT_TRUE(Memory("eeprom.bin").substr(0, 64) == eeprom);
}

struct FaultCase {
  const char* fault;
  const char* message;  // what avrdude says about it
};

class FaultTest : public SimulatedChipTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, AvrdudesErrorShowsAndTheChipIsUntouched) {
  const std::string oldFlash = RandomBytes(kM8.flash, 7), oldEeprom = RandomBytes(kM8.eeprom, 8);
  driver::WriteFileBytes(state_ + "\\flash.bin", oldFlash);
  driver::WriteFileBytes(state_ + "\\eeprom.bin", oldEeprom);
  driver::WriteFileBytes(Path("a.hex"), IntelHex(RandomBytes(1000, 9)));
  driver::WriteFileBytes(Path("b.hex"), IntelHex(RandomBytes(100, 10)));
  InstallSimulatedProgrammer(kM8, GetParam().fault);
  Launch();
  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "b.hex");

  const std::string shown = WriteChip();
  EXPECT_EQ(shown.rfind("avrdude -p m8 -c usbasp -U flash:w:a.hex:a -U eeprom:w:b.hex:a \r\n", 0), 0u) << shown;
  EXPECT_TRUE(Contains(shown, GetParam().message)) << shown;
  EXPECT_FALSE(Contains(shown, "bytes of flash written")) << shown;
  EXPECT_TRUE(Memory("flash.bin") == oldFlash);
  EXPECT_TRUE(Memory("eeprom.bin") == oldEeprom);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest,
                         testing::Values(FaultCase{"no-programmer", "cannot find USB device"},
                                         FaultCase{"no-target", "initialization failed"},
                                         FaultCase{"wrong-signature", "expected signature for ATmega8 is 1E 93 07"}),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           std::string name = info.param.fault;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace

namespace {

const char kFailed[] = "\r\n写芯片失败（avrdude 退出码 1）。\r\n\r\n";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(SimulatedChipTest, NoProgrammerGetsTheDriverHelp) {
  driver::WriteFileBytes(Path("a.hex"), IntelHex(RandomBytes(100, 11)));
  InstallSimulatedProgrammer(kM8, "no-programmer");
  Launch();
  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "");
  const std::string shown = WriteChip();
  EXPECT_TRUE(EndsWith(shown, std::string(kFailed) + "找不到 USBasp 编程器：请检查 USB 线是否插好。\r\n"
                                                     "若已插好，多半是没有装驱动：请用 Zadig 为 USBasp\r\n"
                                                     "安装 WinUSB 或 libusbK 驱动。\r\n\r\n"
                                                     "电脑没有看到 USBasp：请换一根 USB 线或换一个 USB 口试试，\r\n"
                                                     "并看看编程器上的指示灯亮不亮。\r\n"))
      << shown;
}

TEST_F(SimulatedChipTest, WrongChipPickedGetsHelpNamingTheOneFound) {
  driver::WriteFileBytes(Path("a.hex"), IntelHex(RandomBytes(100, 12)));
  InstallSimulatedProgrammer(kM8);  // an ATmega8 on the cable
  Launch();
  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "");
  const std::vector<std::string> mcus = app_.ComboEntries(IDC_MCU_TYPE);
  const auto picked = std::find(mcus.begin(), mcus.end(), "2313");
  ASSERT_NE(picked, mcus.end());
  app_.ChooseComboEntry(IDC_MCU_TYPE, static_cast<int>(picked - mcus.begin()));
  const std::string shown = WriteChip();
  EXPECT_EQ(shown.rfind("avrdude -p 2313 -c usbasp -U flash:w:a.hex:a \r\n", 0), 0u) << shown;
  EXPECT_TRUE(EndsWith(shown, std::string(kFailed) + "编程器上的芯片不是所选的型号：请在“单片机型号”中选对型号。\r\n"
                                                     "注意“2313”是老的 AT90S2313；ATtiny2313 是“t2313”，\r\n"
                                                     "可以加到 config.ini 的 MCUTypeString 中。\r\n"
                                                     "avrdude 认出的芯片是：m8\r\n"))
      << shown;
}

// Extra words in an MCU entry reach avrdude: here they lock the chip
// (avrdude takes the -U operations in order) before the flash is written,
// which then fails its verify.
TEST_F(SimulatedChipTest, VerifyErrorGetsHelp) {
  driver::WriteFileBytes(Path("a.hex"), IntelHex(RandomBytes(300, 13)));
  InstallSimulatedProgrammer(kM8);
  WriteConfig("[MCUType]\r\nMCUTypeString=m8 -U lock:w:0xfc:m\r\nLastMCUType=m8 -U lock:w:0xfc:m\r\n");
  Launch();
  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "");
  const std::string shown = WriteChip();
  EXPECT_EQ(shown.rfind("avrdude -p m8 -U lock:w:0xfc:m -c usbasp -U flash:w:a.hex:a \r\n", 0), 0u) << shown;
  EXPECT_TRUE(Contains(shown, "verification mismatch")) << shown;
  EXPECT_TRUE(EndsWith(
      shown, std::string(kFailed) + "写入的数据读回来不一致：请再写一次，并检查电源；\r\n芯片也可能已被加密锁定。\r\n"))
      << shown;
}

// The clock the USBasp was asked for, as the simulator logged it.
std::string IspClockRequests(const std::string& log) {
  std::string values;
  for (std::size_t at = 0; (at = log.find("SETISPSCK value=", at)) != std::string::npos; at += 16) {
    values += log.substr(at + 16, 6) + " ";
  }
  return values;
}

TEST_F(SimulatedChipTest, ExtraWordsInTheMcuEntrySlowTheClock) {
  driver::WriteFileBytes(Path("a.hex"), IntelHex(RandomBytes(200, 15)));
  InstallSimulatedProgrammer(kM8);
  const std::string log = Path("usb.log");
  InstallRealTool("LD_PRELOAD=" + library_ + "\nUSBASP_SIM_CHIP=m8\nUSBASP_SIM_STATE_DIR=" +
                  driver::WindowsToUnixPath(state_) + "\nUSBASP_SIM_LOG=" + driver::WindowsToUnixPath(log) + "\n");
  WriteConfig("[MCUType]\r\nMCUTypeString=m8,m8 -B 32\r\nLastMCUType=m8\r\n");
  Launch();
  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "");
  const std::vector<std::string> mcus = app_.ComboEntries(IDC_MCU_TYPE);
  const auto pick = [&](const std::string& entry) {
    const auto at = std::find(mcus.begin(), mcus.end(), entry);
    ASSERT_NE(at, mcus.end()) << entry;
    app_.ChooseComboEntry(IDC_MCU_TYPE, static_cast<int>(at - mcus.begin()));
  };

  ASSERT_NO_FATAL_FAILURE(pick("m8"));
  std::string shown = WriteChip();
  EXPECT_EQ(shown.rfind("avrdude -p m8 -c usbasp -U flash:w:a.hex:a \r\n", 0), 0u) << shown;
  ASSERT_TRUE(EndsWith(shown, "\r\n写芯片成功。\r\n")) << shown;
  // No -B: the USBasp picks its clock itself (setting 0).
  EXPECT_EQ(IspClockRequests(driver::ReadFileBytes(log)), "0x0000 0x0000 ");
  DeleteFileA(log.c_str());

  ASSERT_NO_FATAL_FAILURE(pick("m8 -B 32"));
  shown = WriteChip();
  EXPECT_EQ(shown.rfind("avrdude -p m8 -B 32 -c usbasp -U flash:w:a.hex:a \r\n", 0), 0u) << shown;
  EXPECT_TRUE(Contains(shown, "set SCK frequency to 16000 Hz")) << shown;
  EXPECT_TRUE(Contains(shown, "200 bytes of flash verified")) << shown;
  EXPECT_TRUE(EndsWith(shown, "\r\n写芯片成功。\r\n")) << shown;
  // -B 32 (31.25 kHz) gets the fastest USBasp clock below it: 16 kHz, setting 6.
  EXPECT_EQ(IspClockRequests(driver::ReadFileBytes(log)), "0x0006 0x0006 ");
}

}  // namespace
