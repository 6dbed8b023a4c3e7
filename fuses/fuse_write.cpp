/*
 * Works out what a write would do before anything is sent: bits that must not change are put back
 * to their read values, and the remaining differences are sorted into changes, dangers and
 * refusals. Item names are first mapped to meanings, and the planners for fuses and lock use these
 * or the table's masks to build their results. A programmed bit is 0 throughout, which decides the
 * direction of each test. Only plain values are computed here; acting on the flags is left to the
 * caller.
 */
#include "fuses/fuse_write.h"

#include "base/ascii_case.h"

namespace fuses {

namespace {

struct NameMeaning {
  const char* name;
  BitMeaning meaning;
};
// A name missing here counts as Unexplained, and then EndsIsp and ChangesClock both answer false.
// An item that needs a warning must therefore be listed, spelled exactly as in the table.
constexpr NameMeaning kMeanings[] = {
    {"SUT_CKSEL", BitMeaning::ClockSource},
    {"CKSEL", BitMeaning::ClockSource},
    {"RCEN", BitMeaning::ClockSource},
    {"ULPOSCSEL", BitMeaning::ClockSource},
    {"SUT", BitMeaning::StartUpTime},
    {"FSTRT", BitMeaning::StartUpTime},
    {"CKDIV8", BitMeaning::ClockDivide},
    {"CKOUT", BitMeaning::ClockOutput},
    {"CKOPT", BitMeaning::CrystalDrive},
    {"BODLEVEL", BitMeaning::BrownOutLevel},
    {"BODEN", BitMeaning::BrownOutEnable},
    {"EESAVE", BitMeaning::EepromSave},
    {"BOOTSZ", BitMeaning::BootSize},
    {"BOOTRST", BitMeaning::BootReset},
    {"WDTON", BitMeaning::WatchdogOn},
    {"SPIEN", BitMeaning::SerialProgramming},
    {"DWEN", BitMeaning::DebugWire},
    {"RSTDISBL", BitMeaning::ResetDisable},
    {"SELFPRGEN", BitMeaning::SelfProgramming},
    {"LB", BitMeaning::LockMemory},
    {"BLB0", BitMeaning::LockApplication},
    {"BLB1", BitMeaning::LockBoot},
    {"M103C", BitMeaning::M103Compatible},
    {"JTAGEN", BitMeaning::JtagEnable},
    {"OCDEN", BitMeaning::OnChipDebug},
    {"HWBE", BitMeaning::HardwareBoot},
};

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

BitMeaning MeaningOf(std::string_view name) {
  for (const NameMeaning& known : kMeanings)
    if (name == known.name) return known.meaning;
  return BitMeaning::Unexplained;
}

bool EndsIsp(std::string_view name) {
  const BitMeaning meaning = MeaningOf(name);
  return meaning == BitMeaning::ResetDisable || meaning == BitMeaning::DebugWire;
}

// ClockOutput is left out, since it puts the clock on a pin and doesn't change what the chip runs
// from.
bool ChangesClock(std::string_view name) {
  const BitMeaning meaning = MeaningOf(name);
  return meaning == BitMeaning::ClockSource || meaning == BitMeaning::StartUpTime ||
         meaning == BitMeaning::ClockDivide || meaning == BitMeaning::CrystalDrive;
}

// Both arrays must hold at least as many bytes as the plan covers.
FuseWrite PlanFuseWrite(const FusePart* part, int byteCount, const std::uint8_t* read, const std::uint8_t* wanted) {
  FuseWrite write;
  // The count is held to 0 to 3 because the arrays in FuseWrite have three places.
  write.byteCount = part ? FuseByteCount(*part) : (byteCount < 0 ? 0 : byteCount > 3 ? 3 : byteCount);
  write.unknownPart = part == nullptr;
  for (int index = 0; index < write.byteCount; ++index) {
    std::uint8_t value = wanted[index];
    if (part) {
      const std::uint8_t covered = CoveredBits(*part, index);
      std::uint8_t spien = 0;
      for (int i = 0; i < ItemCount(*part); ++i) {
        const FuseItem item = ItemAt(*part, i);
        if (item.byte == index && MeaningOf(item.name) == BitMeaning::SerialProgramming) spien |= item.mask;
      }
      // With covered 0x07 and no SPIEN, keep is 0xF8: wanted 0x05 over read 0xFF becomes 0xFD, and
      // keptUnnamed is set because the upper bits differed.
      const std::uint8_t keep = static_cast<std::uint8_t>(~covered | spien);
      const std::uint8_t kept = static_cast<std::uint8_t>((value & ~keep) | (read[index] & keep));
      if ((value ^ kept) & ~covered) write.keptUnnamed = true;
      // SPIEN's bits are covered ones, so this flag and the one above never report the same bit.
      if ((value ^ kept) & spien) write.keptSpien = true;
      value = kept;
      for (int i = 0; i < ItemCount(*part); ++i) {
        const FuseItem item = ItemAt(*part, i);
        if (item.byte != index) continue;
        // Compared after the kept bits are restored, so only changes that would really reach the
        // chip are reported.
        const int was = item.ValueIn(read[index]), will = item.ValueIn(value);
        // Programmed is 0: RSTDISBL and DWEN are single bits.
        if (EndsIsp(item.name) && will == 0 && was != 0) write.endsIsp.push_back(item.name);
        if (ChangesClock(item.name) && will != was) write.clockBits.push_back(item.name);
      }
    }
    write.bytes[index] = value;
    // Without a part the value is still exactly the wanted one here, and both warning lists stay
    // empty; unknownPart tells the caller why.
    write.changes[index] = value != read[index];
  }
  return write;
}

bool AnyChange(const FuseWrite& write) {
  for (int index = 0; index < write.byteCount; ++index)
    if (write.changes[index]) return true;
  return false;
}

bool NeedsTypedPartName(const FuseWrite& write) {
  // A plan that writes nothing needs no confirmation, even for an unknown part.
  return AnyChange(write) && (write.unknownPart || !write.endsIsp.empty());
}

bool TypedPartNameConfirms(std::string_view typed, std::string_view avrdudeId, const FusePart* part) {
  typed = Trimmed(typed);
  // Blank input is refused before the comparisons, so it cannot match even an empty id.
  if (typed.empty()) return false;
  return ascii::SameNoCase(typed, avrdudeId) || (part && ascii::SameNoCase(typed, PartDevice(*part)));
}

LockWrite PlanLockWrite(const FusePart* part, std::uint8_t read, std::uint8_t wanted) {
  LockWrite write;
  std::uint8_t value = wanted;
  if (part) {
    const std::uint8_t named = CoveredBits(*part, kLockByte);
    // Bits some item names come from the wanted value, the others from the chip.
    value = static_cast<std::uint8_t>((wanted & named) | (read & ~named));
    write.keptUnnamed = value != wanted;
  }
  write.value = value;
  write.changes = value != read;
  // A bit going from 1 to 0 locks, one going from 0 to 1 needs an erase: 0xFF to 0xFC sets locks,
  // 0xFC to 0xFF sets needsErase, and 0xFE to 0xFD sets both.
  write.locks = (read & ~value) != 0;
  write.needsErase = (value & ~read) != 0;
  return write;
}

}  // namespace fuses
