// The layout of the generated fuse table (scripts/gen-fuse-table.py writes the
// data): numbers index into shared lists so that the whole table stays small.
// Only fuse_table.cpp reads it; everything else goes through fuse_table.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuses {
namespace table {

struct ItemRow {
  std::uint16_t name;     // offset into kText: "SUT_CKSEL"
  std::uint16_t comment;  // a CommentId (fuse_table.h): "clock source"
  std::uint16_t values;   // first of its named values in kValue and kValueText
  std::uint8_t valueCount;
  std::uint8_t memory;   // 0 to 2: fuse byte in avrdude's order; 3: the lock byte
  std::uint8_t mask;     // its bits in that byte
  std::uint8_t factory;  // its factory value, shifted down to bit 0
};

struct PartRow {
  std::uint16_t id;      // offset into kText: "m328p"
  std::uint16_t device;  // "ATmega328P"
  std::uint16_t items;   // its first item in kRuns
  std::uint8_t itemCount;
  std::uint8_t shape;       // fuse byte count; the top bit: the lock memory is called "lockbits"
  std::uint8_t factory[4];  // the fuse bytes', then the lock's factory value
};

extern const char kText[];            // NUL-separated strings
extern const std::uint16_t kHeads[];  // a phrase's head ("boot size "), offset into kText
extern const std::uint8_t kPhraseHead[];
extern const std::uint16_t kPhraseTail[];  // the rest ("1024 bytes"), offset into kText
extern const std::uint16_t kComments[];    // runs of phrase numbers, the last of a run with 0x8000 set
extern const std::uint8_t kValue[];
extern const std::uint16_t kValueText[];  // CommentIds
extern const ItemRow kItems[];
extern const std::uint8_t kRuns[];  // each part's items, as numbers into kItems
extern const PartRow kParts[];
extern const std::size_t kPartCount;

}  // namespace table
}  // namespace fuses
