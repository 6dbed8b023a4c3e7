#include "fuses/fuse_write.h"

#include "base/ascii_case.h"

namespace fuses {

namespace {

bool Programmed(std::uint8_t value, int bit) { return (value & (1u << bit)) == 0; }

bool IsClockBit(std::string_view name) {
  return name.find("CKSEL") != std::string_view::npos || name.substr(0, 3) == "SUT" || name == "CKOPT" ||
         name == "CKDIV8" || name == "RCEN" || name == "FSTRT" || name == "PLLCK";
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

bool EndsIsp(std::string_view name) { return name == "RSTDISBL" || name == "RSTDSBL" || name == "DWEN"; }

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
