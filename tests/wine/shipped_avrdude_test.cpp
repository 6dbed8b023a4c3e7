// "写芯片" with the avrdude.exe of the download, built from the same sources
// (scripts/avrdude-win.sh): the writes run a build that links the simulated
// USBasp in place of libusb-1.0; the last case runs the shipping build itself,
// libusb-1.0 and all, with no USBasp on the bus.

#include "driver/intel_hex.h"
#include "simulated_chip_fixture.h"

namespace {

using driver::Contains;
using driver::IntelHex;
using driver::RandomBytes;

class ShippedAvrdudeTest : public SimulatedChipFixture {
 protected:
  // The simulator build, with `chip` on the cable; the list offers the chip and the test picks it.
  void InstallSimulatedProgrammer(const SimulatedChip& chip) {
    InstallSimulatorBuild(std::string("USBASP_SIM_CHIP=") + chip.name + "\r\n");
    OfferChip(chip);
  }
};

class ShippedAvrdudeChipTest : public ShippedAvrdudeTest, public testing::WithParamInterface<const SimulatedChip*> {};

TEST_P(ShippedAvrdudeChipTest, ChipHoldsBothFilesByteForByte) {
  InstallSimulatedProgrammer(*GetParam());
  ExpectBothFilesWritten(*GetParam(), 21);
}

INSTANTIATE_TEST_SUITE_P(Chips, ShippedAvrdudeChipTest, testing::Values(&kM8, &kT2313), ChipName);

// Typed into the edits: blanks and Chinese in folder and file names go through
// the quoting, avrdude's code page 936 command line and its file opening.
TEST_F(ShippedAvrdudeTest, FilesInAFolderWithBlanksAndChinese) {
  const std::string flash = RandomBytes(1700, 23), eeprom = RandomBytes(200, 24);
  ASSERT_TRUE(CreateDirectoryA(Path("固件 文件").c_str(), nullptr));
  const std::string flashPath = Path("固件 文件\\blink m8.hex"), eepromPath = Path("固件 文件\\blink m8.eep.hex");
  driver::WriteFileBytes(flashPath, IntelHex(flash));
  driver::WriteFileBytes(eepromPath, IntelHex(eeprom));
  InstallSimulatedProgrammer(kM8);
  Launch();
  app_.SetText(IDC_FLASH_FILE, flashPath);
  app_.SetText(IDC_EEPROM_FILE, eepromPath);

  const std::string shown = WriteChip();
  EXPECT_EQ(
      shown.rfind(
          "avrdude -p m8 -c usbasp -U \"flash:w:" + flashPath + ":a\" -U \"eeprom:w:" + eepromPath + ":a\" \r\n", 0),
      0u)
      << shown;
  ExpectWrittenAndVerified(shown, 1700, 200);
  EXPECT_TRUE(Memory("flash.bin") == driver::ErasedMemoryHolding(kM8.flash, flash));
  EXPECT_TRUE(Memory("eeprom.bin").substr(0, 200) == eeprom);
}

// The build we ship (as x86_64), with its real libusb-1.0 and no USBasp plugged in.
TEST_F(ShippedAvrdudeTest, RealLibusbWithoutAProgrammerReportsAvrdudesError) {
  driver::WriteFileBytes(Path("a.hex"), IntelHex(RandomBytes(1000, 25)));
  InstallAvrdudeBuild("x86_64");
  Launch();
  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "");

  const std::string shown = WriteChip();
  EXPECT_EQ(shown.rfind("avrdude -p m8 -c usbasp -U flash:w:a.hex:a \r\n", 0), 0u) << shown;
  EXPECT_TRUE(Contains(shown, "cannot find USB device with vid=0x16c0 pid=0x5dc")) << shown;
  EXPECT_FALSE(Contains(shown, "bytes of flash written")) << shown;
}

// What one build of scripts/avrdude-win.sh prints for -?: its usage, ending with its version.
std::string UsageOf(const std::string& build, const std::string& into) {
  const std::string exe = driver::FromEnvironment("AVRDUDE_WIN_DIR") + "\\" + build + "\\avrdude.exe";
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE file = CreateFileA(into.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << into << ": error " << GetLastError();
  STARTUPINFOA start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdOutput = start.hStdError = file;
  std::string line = "\"" + exe + "\" -?";
  PROCESS_INFORMATION process = {};
  const BOOL started = CreateProcessA(exe.c_str(), &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                                      &start, &process);
  CloseHandle(file);
  EXPECT_TRUE(started) << exe;
  if (!started) return std::string();
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0) << exe;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return driver::ReadFileBytes(into);
}

// The avrdude these tests run is the one we ship: 7.3, reporting its plain
// version (no commit of ours stamped into it).
TEST_F(ShippedAvrdudeTest, BuildsAreAvrdude73) {
  for (const char* build : {"x86_64", "x86_64-sim"}) {
    const std::string usage = UsageOf(build, Path(std::string("usage-") + build + ".txt"));
    EXPECT_TRUE(Contains(usage, "avrdude version 7.3, https://github.com/avrdudes/avrdude")) << build << "\n" << usage;
  }
}

}  // namespace
