/*
 * Puts an avrdude build and its settings beside the program, drives the program's window through a
 * run and checks what the simulated chip then holds. The folder in state_ links the two ends: its
 * path goes into the simulator's settings file, and the memories are read back from it as files.
 * The build and config.ini have to be in place before Launch(). A run is followed by comparing the
 * output area with its text from before the command, then waiting for the end.
 */
#include "simulated_chip_fixture.h"

#include <cstdlib>

#include "driver/intel_hex.h"

void SimulatedChipFixture::SetUp() {
  BurnlarkTest::SetUp();
  state_ = Path("chip");
  ASSERT_TRUE(CreateDirectoryA(state_.c_str(), nullptr));
}

// Returns void because the ASSERT macros need it. The variable holds a Unix path, which is
// converted before a Windows call uses it.
void SimulatedChipFixture::InstallAvrdudeBuild(const std::string& build) {
  const char* builds = std::getenv("AVRDUDE_WIN_DIR");
  ASSERT_NE(builds, nullptr) << "AVRDUDE_WIN_DIR names the avrdude builds of scripts/avrdude-win.sh";
  for (const char* name : {"avrdude.exe", "avrdude.conf"}) {
    const std::string from = driver::UnixToWindowsPath(builds) + "\\" + build + "\\" + name;
    ASSERT_TRUE(CopyFileA(from.c_str(), Path(name).c_str(), FALSE)) << from << " (run scripts/avrdude-win.sh)";
  }
}

void SimulatedChipFixture::InstallSimulatorBuild(const std::string& settings) {
  InstallAvrdudeBuild("x86_64-sim");
  // The state line is appended directly, so non-empty settings must end with a line break, as in
  // "USBASP_SIM_CHIP=m8\r\n".
  driver::WriteFileBytes(Path("usbasp-sim.env"), settings + "USBASP_SIM_STATE_DIR=" + state_ + "\r\n");
}

// The chip is both listed and remembered, so it is selected at launch. For t2313 the list is
// "2313,t2313,m8", where 2313 is a different entry.
void SimulatedChipFixture::OfferChip(const SimulatedChip& chip) {
  WriteConfig(std::string("[MCUType]\r\nMCUTypeString=2313,") + chip.name + ",m8\r\nLastMCUType=" + chip.name + "\r\n");
}

std::string SimulatedChipFixture::WriteChip() {
  const std::string before = app_.Text(IDC_OUTPUT);
  app_.Click(IDC_WRITE_CHIP);
  // Either sign counts as a start: a short run may be over before its process is seen, but its
  // text stays.
  EXPECT_TRUE(driver::WaitUntil([&] { return app_.ChildProcesses() > 0 || app_.Text(IDC_OUTPUT) != before; },
                                std::chrono::seconds(20)));
  WaitForRunEnd();
  return app_.Text(IDC_OUTPUT);
}

std::string SimulatedChipFixture::CheckChip(WPARAM command) {
  // Has to be read before the command is sent, or text from a quick run would already be in it and
  // no change would be seen.
  const std::string before = app_.Text(IDC_OUTPUT);
  app_.SystemCommand(command);
  AwaitRun(before);
  return app_.Text(IDC_OUTPUT);
}

void SimulatedChipFixture::AwaitRun(const std::string& before) {
  EXPECT_TRUE(driver::WaitUntil([&] { return app_.ChildProcesses() > 0 || app_.Text(IDC_OUTPUT) != before; },
                                std::chrono::seconds(20)))
      << "no run started";
  WaitForRunEnd();
  EXPECT_TRUE(WaitForInputsBack(30)) << "the inputs did not come back";
}

void SimulatedChipFixture::ExpectWrittenAndVerified(const std::string& shown, std::size_t flash, std::size_t eeprom) {
  for (const std::string& line :
       {std::to_string(flash) + " bytes of flash written", std::to_string(flash) + " bytes of flash verified",
        std::to_string(eeprom) + " bytes of eeprom written", std::to_string(eeprom) + " bytes of eeprom verified"}) {
    EXPECT_TRUE(driver::Contains(shown, line)) << line << "\n" << shown;
  }
}

void SimulatedChipFixture::ExpectBothFilesWritten(const SimulatedChip& chip, unsigned seed) {
  // The images fill both memories, so the files can be compared whole, with no erased remainder.
  // The second seed gives the EEPROM different data.
  const std::string flash = driver::RandomBytes(chip.flash, seed), eeprom = driver::RandomBytes(chip.eeprom, seed + 1);
  driver::WriteFileBytes(Path("a.hex"), driver::IntelHex(flash));
  driver::WriteFileBytes(Path("b.hex"), driver::IntelHex(eeprom));
  Launch();
  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "b.hex");

  const std::string shown = WriteChip();
  const std::string command =
      std::string("avrdude -p ") + chip.name + " -c usbasp -U flash:w:a.hex:a -U eeprom:w:b.hex:a \r\n";
  // rfind from position 0 can match only at the start, so this asks whether the output begins with
  // the command.
  EXPECT_EQ(shown.rfind(command, 0), 0u) << shown;
  ExpectWrittenAndVerified(shown, chip.flash, chip.eeprom);
  // Compared inside EXPECT_TRUE so that a failure does not print thousands of random bytes.
  EXPECT_TRUE(Memory("flash.bin") == flash) << "the chip's flash differs from the file";
  EXPECT_TRUE(Memory("eeprom.bin") == eeprom) << "the chip's EEPROM differs from the file";
}
