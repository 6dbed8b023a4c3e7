// What the end-to-end writes into a simulated USBasp share, whichever avrdude
// build drives it: the chips, the chip's memories as files, a write that waits
// for the run's end, and the check that both files arrived byte for byte.
#pragma once

#include <string>

#include "burnlark_fixture.h"

struct SimulatedChip {
  const char* name;  // the simulator's and avrdude's part name
  std::size_t flash, eeprom;
};

inline const SimulatedChip kM8 = {"m8", 8192, 512};
inline const SimulatedChip kT2313 = {"t2313", 2048, 128};

inline std::string ChipName(const testing::TestParamInfo<const SimulatedChip*>& info) { return info.param->name; }

class SimulatedChipFixture : public BurnlarkTest {
 protected:
  void SetUp() override;

  // avrdude.exe and avrdude.conf of one build of scripts/avrdude-win.sh
  // (x86_64 or x86_64-sim) beside Burnlark.
  void InstallAvrdudeBuild(const std::string& build);
  // The simulator build, with `settings` (usbasp-sim.env lines) on its cable.
  void InstallSimulatorBuild(const std::string& settings);
  // config.ini whose list offers `chip`, picked.
  void OfferChip(const SimulatedChip& chip);
  // One memory of the simulated chip, as its file holds it.
  std::string Memory(const char* name) const { return driver::ReadFileBytes(state_ + "\\" + name); }
  // Clicks "写芯片" and waits for the run to end; returns the output area.
  std::string WriteChip();
  // Picks 读出芯片, 校验, 擦除芯片 or 识别芯片 (IDM_*) from the system menu and
  // waits for a run that needs no answer to end; returns the output area.
  std::string CheckChip(WPARAM command);
  // Waits for a run to start (the output area no longer `before`) and end, and for the inputs to come back.
  void AwaitRun(const std::string& before);
  // avrdude said that both memories were written and verified.
  void ExpectWrittenAndVerified(const std::string& shown, std::size_t flash, std::size_t eeprom);
  // With the programmer installed: writes images that fill `chip`'s memories
  // through "写芯片" and checks that the chip holds them byte for byte.
  void ExpectBothFilesWritten(const SimulatedChip& chip, unsigned seed);

  std::string state_;  // the simulated chip's memories
};
