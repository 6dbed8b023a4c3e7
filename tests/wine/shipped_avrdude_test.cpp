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

// Runs `exe` with `arguments` in `folder`, its output into the file `into`; the output
// and the exit code.
std::string RunAvrdude(const std::string& exe, const std::string& arguments, const std::string& folder,
                       const std::string& into, DWORD* exit_code = nullptr) {
  const long long status = driver::RunToFile(exe, arguments, folder, into, 30000);
  EXPECT_GE(status, 0) << exe << " did not start, or did not end within 30 s";
  if (exit_code) *exit_code = static_cast<DWORD>(status);
  return driver::ReadFileBytes(into);
}

// What one build of scripts/avrdude-win.sh prints for -?: its usage, ending with its version.
std::string UsageOf(const std::string& build, const std::string& into) {
  return RunAvrdude(driver::FromEnvironment("AVRDUDE_WIN_DIR") + "\\" + build + "\\avrdude.exe", "-?", "", into);
}

// The avrdude these tests run is the one we ship: 7.3, reporting its plain
// version (no commit of ours stamped into it).
TEST_F(ShippedAvrdudeTest, BuildsAreAvrdude73) {
  for (const char* build : {"x86_64", "x86_64-sim"}) {
    const std::string usage = UsageOf(build, Path(std::string("usage-") + build + ".txt"));
    EXPECT_TRUE(Contains(usage, "avrdude version 7.3, https://github.com/avrdudes/avrdude")) << build << "\n" << usage;
  }
}

// Three simulated USBasps, the second and third set up by their socket files: avrdude
// 7.3 for Windows lists them by libusb-1.0's numbers, the one without a serial
// number under its product name, and -P usb:<serial> writes only the chip of its pick.
TEST_F(ShippedAvrdudeTest, ThreeUsbaspsListedAndOnePickedBySerialNumber) {
  driver::WriteFileBytes(Path("second.env"), "USBASP_SIM_SERIAL=\r\nUSBASP_SIM_STATE_DIR=" + Path("chip2") + "\r\n");
  driver::WriteFileBytes(Path("third.env"),
                         "USBASP_SIM_SERIAL=GANG-C\r\nUSBASP_SIM_STATE_DIR=" + Path("chip3") + "\r\n");
  InstallSimulatorBuild("USBASP_SIM_SERIAL=GANG-A\r\nUSBASP_SIM_SOCKET_2=" + Path("second.env") +
                        "\r\nUSBASP_SIM_SOCKET_3=" + Path("third.env") + "\r\n");
  const std::string exe = Path("avrdude.exe");

  const std::string list = RunAvrdude(exe, "-p m8 -c usbasp -v -P usb:nomatch", folder_, Path("list.txt"));
  for (const char* usbasp : {"bus:device: 1:2, serial_number: GANG-A", "bus:device: 1:3, serial_number: USBasp",
                             "bus:device: 1:4, serial_number: GANG-C"}) {
    EXPECT_TRUE(Contains(list, std::string("found USBasp, ") + usbasp)) << usbasp << "\n" << list;
  }
  EXPECT_FALSE(Contains(list, "bus:device: 1:5")) << list;

  const std::string flash = RandomBytes(1000, 26);
  driver::WriteFileBytes(Path("a.hex"), IntelHex(flash));
  DWORD exit_code = 1;
  const std::string shown =
      RunAvrdude(exe, "-p m8 -c usbasp -P usb:GANG-C -U flash:w:a.hex:a", folder_, Path("pick.txt"), &exit_code);
  EXPECT_EQ(exit_code, 0u) << shown;
  EXPECT_TRUE(driver::ReadFileBytes(Path("chip3\\flash.bin")) == driver::ErasedMemoryHolding(kM8.flash, flash))
      << shown;
  EXPECT_FALSE(driver::FileExists(Path("chip\\flash.bin"))) << "the first USBasp's chip was written";
  EXPECT_FALSE(driver::FileExists(Path("chip2\\flash.bin"))) << "the second USBasp's chip was written";
}

}  // namespace
