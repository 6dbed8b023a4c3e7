// What writing the wanted fuse and lock values over the ones just read would do,
// and what must be refused or asked first, so that no chip is made
// unreachable by a slip: SPIEN and the bits no configuration item covers stay
// as read, and writes that end ISP programming or change the clock are called out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuses/fuse_table.h"

namespace fuses {

// What a configuration item is for, by its name in the device data; the window
// explains each in a line.
enum class BitMeaning {
  Unexplained,
  ClockSource,        // SUT_CKSEL, CKSEL, RCEN, ULPOSCSEL
  StartUpTime,        // SUT, FSTRT
  ClockDivide,        // CKDIV8
  ClockOutput,        // CKOUT
  CrystalDrive,       // CKOPT
  BrownOutLevel,      // BODLEVEL
  BrownOutEnable,     // BODEN
  EepromSave,         // EESAVE
  BootSize,           // BOOTSZ
  BootReset,          // BOOTRST
  WatchdogOn,         // WDTON
  SerialProgramming,  // SPIEN
  DebugWire,          // DWEN
  ResetDisable,       // RSTDISBL
  SelfProgramming,    // SELFPRGEN
  LockMemory,         // LB
  LockApplication,    // BLB0
  LockBoot,           // BLB1
  M103Compatible,     // M103C
  JtagEnable,         // JTAGEN
  OnChipDebug,        // OCDEN
  HardwareBoot,       // HWBE
};
BitMeaning MeaningOf(std::string_view itemName);

// RSTDISBL and DWEN: once programmed, the chip no longer takes ISP programming.
bool EndsIsp(std::string_view itemName);
// The clock source, its start-up, its divider and the crystal drive: a change
// leaves the chip waiting for that clock.
bool ChangesClock(std::string_view itemName);

struct FuseWrite {
  int byteCount = 0;
  std::uint8_t bytes[3] = {};          // what goes to the chip
  bool changes[3] = {};                // only these bytes are written
  bool keptSpien = false;              // the wanted values changed SPIEN; it stays as read
  bool keptUnnamed = false;            // they changed bits no item covers; those stay as read
  bool unknownPart = false;            // the table lacks the part, so nothing could be checked
  std::vector<std::string> endsIsp;    // RSTDISBL or DWEN newly programmed
  std::vector<std::string> clockBits;  // the clock items that change: "SUT_CKSEL", "CKDIV8"
};

// `part` may be nullptr for a part the table lacks: its bytes are then written as
// wanted, and only a typed confirmation lets them through.
FuseWrite PlanFuseWrite(const FusePart* part, int byteCount, const std::uint8_t* read, const std::uint8_t* wanted);

bool AnyChange(const FuseWrite& write);

// A write that may end ISP programming for good, short of a high-voltage programmer.
bool NeedsTypedPartName(const FuseWrite& write);

// The confirmation holds when the user typed the part's avrdude id or its
// device name, in any ASCII case and with spaces around it.
bool TypedPartNameConfirms(std::string_view typed, std::string_view avrdudeId, const FusePart* part);

struct LockWrite {
  std::uint8_t value = 0xFF;
  bool changes = false;
  bool locks = false;       // bits newly programmed: the chip cannot be read back or verified until a chip erase
  bool needsErase = false;  // the wanted value clears programmed lock bits, which only a chip erase does
  bool keptUnnamed = false;
};

LockWrite PlanLockWrite(const FusePart* part, std::uint8_t read, std::uint8_t wanted);

}  // namespace fuses
