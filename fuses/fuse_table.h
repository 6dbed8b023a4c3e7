// What each AVR's fuse bytes and lock byte hold, from the chip maker's device
// data as avrdude 7.3 carries it (scripts/gen-fuse-table.py makes the table at
// build time): the bytes avrdude reads and writes, their factory values, and
// the configuration items in them, each with its named values. A part the table
// lacks can still have its bytes read and shown, only not explained.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuses/fuse_table_data.h"

namespace fuses {

using FusePart = table::PartRow;

// The byte number the table gives the lock byte; fuse bytes are 0 to 2.
constexpr int kLockByte = 3;

// A comment in the device data ("int RC osc 8 MHz; startup time: 6 CK + 0 ms"):
// with the top bit set the number of its one phrase, else where its run of
// phrases starts.
using CommentId = std::uint16_t;

// One configuration item: a bit or a field of bits in one byte.
struct FuseItem {
  const char* name = "";  // upper case: "SUT_CKSEL", "SPIEN", "LB"
  int byte = 0;           // 0 to 2, or kLockByte
  std::uint8_t mask = 0;
  int shift = 0;
  int factory = 0;  // its factory value, shifted down
  int valueCount = 0;
  CommentId comment = 0;
  std::uint16_t firstValue = 0;

  bool SingleBit() const { return (mask & (mask - 1)) == 0; }
  int ValueIn(std::uint8_t byteValue) const { return (byteValue & mask) >> shift; }
  std::uint8_t With(std::uint8_t byteValue, int value) const {
    return static_cast<std::uint8_t>((byteValue & ~mask) | ((value << shift) & mask));
  }
};

struct NamedValue {
  int value = 0;
  CommentId comment = 0;
};

std::size_t FusePartCount();
const FusePart& FusePartAt(std::size_t index);
// The table's entry for avrdude's part id, in any ASCII case; nullptr when it has none.
const FusePart* FindFusePart(std::string_view avrdudeId);

const char* PartId(const FusePart& part);      // "m328p"
const char* PartDevice(const FusePart& part);  // "ATmega328P"
int FuseByteCount(const FusePart& part);       // 1 to 3
// The factory value of fuse byte `byte` or of the lock byte (kLockByte).
std::uint8_t FactoryValue(const FusePart& part, int byte);

// avrdude's memory name of byte `byte`: "fuse" on a one-byte part, else "lfuse",
// "hfuse" and "efuse"; for kLockByte "lock" ("lockbits" on TPI parts).
const char* FuseMemoryName(const FusePart& part, int byte);

int ItemCount(const FusePart& part);
FuseItem ItemAt(const FusePart& part, int index);
NamedValue ValueAt(const FuseItem& item, int index);
// The item's index, by its upper-case name; -1 when the part has none.
int FindItem(const FusePart& part, std::string_view name);
// The bits of byte `byte` some item covers; a 1 bit here is one the user may see and change.
std::uint8_t CoveredBits(const FusePart& part, int byte);

// The comment's phrases in English, as the device data splits them on "; ".
std::vector<std::string> CommentPhrases(CommentId comment);
std::string CommentText(CommentId comment);

}  // namespace fuses
