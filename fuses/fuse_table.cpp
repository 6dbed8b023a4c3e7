#include "fuses/fuse_table.h"

#include "base/ascii_case.h"

namespace fuses {

namespace {

const char* NameAt(std::uint8_t index) { return index < kFuseBitNameCount ? kFuseBitNames[index] : nullptr; }

bool ValidByte(const FusePart& part, int index) { return index >= 0 && index < part.byteCount; }

}  // namespace

const FusePart* FindFusePart(std::string_view avrdudeId) {
  for (std::size_t i = 0; i < kFusePartCount; ++i)
    if (ascii::SameNoCase(kFuseParts[i].avrdudeId, avrdudeId)) return &kFuseParts[i];
  return nullptr;
}

const char* FuseMemoryName(const FusePart& part, int index) {
  static const char* const kOne[] = {"fuse"};
  static const char* const kMore[] = {"lfuse", "hfuse", "efuse"};
  if (!ValidByte(part, index)) return nullptr;
  return part.byteCount == 1 ? kOne[index] : kMore[index];
}

const char* FuseBitName(const FusePart& part, int index, int bit) {
  if (!ValidByte(part, index) || bit < 0 || bit > 7) return nullptr;
  return NameAt(part.bytes[index].nameIndex[bit]);
}

const char* LockBitName(const FusePart& part, int bit) {
  if (bit < 0 || bit > 7) return nullptr;
  return NameAt(part.lockNameIndex[bit]);
}

std::uint8_t NamedFuseBits(const FusePart& part, int index) {
  std::uint8_t mask = 0;
  for (int bit = 0; bit < 8; ++bit)
    if (FuseBitName(part, index, bit)) mask |= static_cast<std::uint8_t>(1u << bit);
  return mask;
}

std::uint8_t NamedLockBits(const FusePart& part) {
  std::uint8_t mask = 0;
  for (int bit = 0; bit < 8; ++bit)
    if (LockBitName(part, bit)) mask |= static_cast<std::uint8_t>(1u << bit);
  return mask;
}

BitPlace FindFuseBit(const FusePart& part, std::string_view name) {
  for (int index = 0; index < part.byteCount; ++index)
    for (int bit = 0; bit < 8; ++bit) {
      const char* here = FuseBitName(part, index, bit);
      if (here && name == here) return {index, bit};
    }
  return {};
}

}  // namespace fuses
