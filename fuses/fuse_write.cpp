#include "fuses/fuse_write.h"

#include "base/ascii_case.h"

namespace fuses {

namespace {

bool Programmed(std::uint8_t value, int bit) { return (value & (1u << bit)) == 0; }

// Each kind of name, in the order they are tried: "SUT_CKSEL" is a clock source.
enum class Match : std::uint8_t { Whole, Start, Anywhere };
struct NameMeaning {
  const char* name;
  Match match;
  BitMeaning meaning;
};
constexpr NameMeaning kMeanings[] = {
    {"CKSEL", Match::Anywhere, BitMeaning::ClockSource},
    {"RCEN", Match::Whole, BitMeaning::ClockSource},
    {"PLLCK", Match::Whole, BitMeaning::ClockSource},
    {"SUT", Match::Start, BitMeaning::StartUpTime},
    {"FSTRT", Match::Whole, BitMeaning::StartUpTime},
    {"CKDIV8", Match::Whole, BitMeaning::ClockDivide},
    {"CKOUT", Match::Whole, BitMeaning::ClockOutput},
    {"CKOPT", Match::Whole, BitMeaning::CrystalDrive},
    {"BODLEVEL", Match::Start, BitMeaning::BrownOutLevel},
    {"BODEN", Match::Whole, BitMeaning::BrownOutEnable},
    {"EESAVE", Match::Whole, BitMeaning::EepromSave},
    {"BOOTSZ", Match::Start, BitMeaning::BootSize},
    {"BOOTRST", Match::Whole, BitMeaning::BootReset},
    {"WDTON", Match::Whole, BitMeaning::WatchdogOn},
    {"SPIEN", Match::Whole, BitMeaning::SerialProgramming},
    {"DWEN", Match::Whole, BitMeaning::DebugWire},
    {"RSTDISBL", Match::Whole, BitMeaning::ResetDisable},
    {"RSTDSBL", Match::Whole, BitMeaning::ResetDisable},
    {"SELFPRGEN", Match::Whole, BitMeaning::SelfProgramming},
    {"SPMEN", Match::Whole, BitMeaning::SelfProgramming},
    {"LB1", Match::Whole, BitMeaning::LockMemory},
    {"LB2", Match::Whole, BitMeaning::LockMemory},
    {"BLB01", Match::Whole, BitMeaning::LockApplication},
    {"BLB02", Match::Whole, BitMeaning::LockApplication},
    {"BLB11", Match::Whole, BitMeaning::LockBoot},
    {"BLB12", Match::Whole, BitMeaning::LockBoot},
};

// The clock source, its start-up, its divider and the crystal drive: a change leaves the chip waiting for that clock.
bool IsClockBit(std::string_view name) {
  const BitMeaning meaning = MeaningOf(name);
  return meaning == BitMeaning::ClockSource || meaning == BitMeaning::StartUpTime ||
         meaning == BitMeaning::ClockDivide || meaning == BitMeaning::CrystalDrive;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

BitMeaning MeaningOf(std::string_view name) {
  for (const NameMeaning& known : kMeanings) {
    const std::size_t at = name.find(known.name);
    if (at == 0 ? known.match != Match::Whole || name.size() == std::char_traits<char>::length(known.name)
                : at != std::string_view::npos && known.match == Match::Anywhere) {
      return known.meaning;
    }
  }
  return BitMeaning::Unexplained;
}

bool EndsIsp(std::string_view name) {
  const BitMeaning meaning = MeaningOf(name);
  return meaning == BitMeaning::ResetDisable || meaning == BitMeaning::DebugWire;
}

FuseWrite PlanFuseWrite(const FusePart* part, int byteCount, const std::uint8_t* read, const std::uint8_t* wanted) {
  FuseWrite write;
  write.byteCount = part ? part->byteCount : (byteCount < 0 ? 0 : byteCount > 3 ? 3 : byteCount);
  write.unknownPart = part == nullptr;
  for (int index = 0; index < write.byteCount; ++index) {
    std::uint8_t value = wanted[index];
    if (part) {
      const std::uint8_t named = NamedFuseBits(*part, index);
      const BitPlace spien = FindFuseBit(*part, "SPIEN");
      std::uint8_t keep = static_cast<std::uint8_t>(~named);
      if (spien.byte == index) keep |= static_cast<std::uint8_t>(1u << spien.bit);
      const std::uint8_t kept = static_cast<std::uint8_t>((value & ~keep) | (read[index] & keep));
      if ((value ^ kept) & ~named) write.keptUnnamed = true;
      if (spien.byte == index && ((value ^ kept) & (1u << spien.bit))) write.keptSpien = true;
      value = kept;
      for (int bit = 0; bit < 8; ++bit) {
        const char* name = FuseBitName(*part, index, bit);
        if (!name) continue;
        const bool was = Programmed(read[index], bit);
        const bool will = Programmed(value, bit);
        if (EndsIsp(name) && will && !was) write.endsIsp.push_back(name);
        if (IsClockBit(name) && will != was) write.clockBits.push_back(name);
      }
    }
    write.bytes[index] = value;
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
  return AnyChange(write) && (write.unknownPart || !write.endsIsp.empty());
}

bool TypedPartNameConfirms(std::string_view typed, std::string_view avrdudeId, const FusePart* part) {
  typed = Trimmed(typed);
  if (typed.empty()) return false;
  return ascii::SameNoCase(typed, avrdudeId) || (part && ascii::SameNoCase(typed, part->device));
}

LockWrite PlanLockWrite(const FusePart* part, std::uint8_t read, std::uint8_t wanted) {
  LockWrite write;
  std::uint8_t value = wanted;
  if (part) {
    const std::uint8_t named = NamedLockBits(*part);
    value = static_cast<std::uint8_t>((wanted & named) | (read & ~named));
    write.keptUnnamed = value != wanted;
  }
  write.value = value;
  write.changes = value != read;
  write.locks = (read & ~value) != 0;
  write.needsErase = (value & ~read) != 0;
  return write;
}

}  // namespace fuses
