// What each AVR's fuse bytes and lock byte hold: the bytes avrdude reads and
// writes, each bit's name and each byte's factory default. The table is made at
// build time from avr-libc's device headers (scripts/gen-fuse-table.py); a part
// it lacks can still have its bytes read and shown, only not explained.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuses {

struct FuseByteLayout {
  std::uint8_t factoryDefault;
  std::uint8_t nameIndex[8];  // into kFuseBitNames by bit position; 0 where avr-libc names none
};

struct FusePart {
  const char* avrdudeId;   // what -p takes: "m328p"
  const char* device;      // avr-libc's name: "ATmega328P"
  std::uint8_t byteCount;  // 1 to 3
  FuseByteLayout bytes[3];
  std::uint8_t lockNameIndex[8];
};

extern const char* const kFuseBitNames[];
extern const std::size_t kFuseBitNameCount;
extern const FusePart kFuseParts[];
extern const std::size_t kFusePartCount;

// The table's entry for avrdude's part id, in any ASCII case; nullptr when it has none.
const FusePart* FindFusePart(std::string_view avrdudeId);

// avrdude's memory name of fuse byte `index`: "fuse" on a one-byte part, else
// "lfuse", "hfuse" and "efuse".
const char* FuseMemoryName(const FusePart& part, int index);

// The name of bit `bit` of fuse byte `index`, or nullptr when the bit has none.
const char* FuseBitName(const FusePart& part, int index, int bit);
const char* LockBitName(const FusePart& part, int bit);

// The bits that have a name; a 1 bit here is one the user may see and change.
std::uint8_t NamedFuseBits(const FusePart& part, int index);
std::uint8_t NamedLockBits(const FusePart& part);

// Where a named bit sits: fuse byte and bit; byte is -1 when the part has no such bit.
struct BitPlace {
  int byte = -1;
  int bit = -1;
};
BitPlace FindFuseBit(const FusePart& part, std::string_view name);

}  // namespace fuses
