// The table made from avr-libc's headers, checked against the parts' datasheets:
// factory defaults, where the bits that matter sit, and the lock bits.
#include "fuses/fuse_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FuseTableTest, DefaultsAndBitPlacesMatchTheDatasheets) {
  const struct {
    const char* id;
    const char* device;
    int bytes;
    std::uint8_t defaults[3];
    const char* lockBits;  // by position from bit 0, '-' where none
  } parts[] = {
      {"m8", "ATmega8", 2, {0xE1, 0xD9}, "LB1 LB2 BLB01 BLB02 BLB11 BLB12 - -"},
      {"t13", "ATtiny13", 2, {0x6A, 0xFF}, "LB1 LB2 - - - - - -"},
      {"t85", "ATtiny85", 3, {0x62, 0xDF, 0xFF}, "LB1 LB2 - - - - - -"},
      {"m328p", "ATmega328P", 3, {0x62, 0xD9, 0xFF}, "LB1 LB2 BLB01 BLB02 BLB11 BLB12 - -"},
      {"t2313", "ATtiny2313", 3, {0x64, 0xDF, 0xFF}, "LB1 LB2 - - - - - -"},
  };
  for (const auto& p : parts) {
    SCOPED_TRACE(p.id);
    const fuses::FusePart* part = fuses::FindFusePart(p.id);
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(part->device, p.device);
    ASSERT_EQ(part->byteCount, p.bytes);
    std::string locks;
    for (int bit = 0; bit < 8; ++bit) {
      const char* name = fuses::LockBitName(*part, bit);
      locks += std::string(bit ? " " : "") + (name ? name : "-");
    }
    EXPECT_EQ(locks, p.lockBits);
    for (int i = 0; i < p.bytes; ++i) EXPECT_EQ(part->bytes[i].factoryDefault, p.defaults[i]) << "byte " << i;
  }

  const struct {
    const char* id;
    const char* bit;
    int byte;
    int position;
  } places[] = {
      {"m8", "CKOPT", 1, 4},      {"m8", "RSTDISBL", 1, 7},     {"m8", "BODEN", 0, 6},      {"m8", "SPIEN", 1, 5},
      {"t13", "SPIEN", 0, 7},     {"t13", "CKDIV8", 0, 4},      {"t13", "RSTDISBL", 1, 0},  {"t13", "DWEN", 1, 3},
      {"t85", "RSTDISBL", 1, 7},  {"t85", "DWEN", 1, 6},        {"t85", "SELFPRGEN", 2, 0}, {"t85", "CKSEL3", 0, 3},
      {"m328p", "BOOTRST", 1, 0}, {"m328p", "BODLEVEL2", 2, 2}, {"m328p", "EESAVE", 1, 3},  {"m328p", "CKDIV8", 0, 7},
      {"t2313", "DWEN", 1, 7},    {"t2313", "RSTDISBL", 1, 0},  {"t2313", "CKOUT", 0, 6},   {"t2313", "EESAVE", 1, 6},
      {"m8", "CKDIV8", -1, -1},   {"t13", "CKOPT", -1, -1},
  };
  for (const auto& place : places) {
    const fuses::BitPlace found = fuses::FindFuseBit(*fuses::FindFusePart(place.id), place.bit);
    EXPECT_EQ(found.byte, place.byte) << place.id << " " << place.bit;
    EXPECT_EQ(found.bit, place.position) << place.id << " " << place.bit;
  }
}

TEST(FuseTableTest, MemoryNamesUnnamedBitsAndLookup) {
  const fuses::FusePart* m328p = fuses::FindFusePart("M328P");
  ASSERT_NE(m328p, nullptr);
  EXPECT_STREQ(fuses::FuseMemoryName(*m328p, 0), "lfuse");
  EXPECT_STREQ(fuses::FuseMemoryName(*m328p, 2), "efuse");
  EXPECT_EQ(fuses::FuseMemoryName(*m328p, 3), nullptr);
  // The extended byte names only its three brown-out bits.
  EXPECT_EQ(fuses::NamedFuseBits(*m328p, 2), 0x07);
  EXPECT_EQ(fuses::FuseBitName(*m328p, 2, 5), nullptr);
  EXPECT_EQ(fuses::NamedLockBits(*m328p), 0x3F);

  // avr-libc gives the AT90S parts a default that would turn ISP off: they stay out.
  EXPECT_EQ(fuses::FindFusePart("4433"), nullptr);

  EXPECT_EQ(fuses::FindFusePart("nosuchpart"), nullptr);
  EXPECT_EQ(fuses::FindFusePart(""), nullptr);
}

// A slip in reading the headers (a bit put into the wrong byte, a default read
// wrongly) shows as a factory chip that could not be programmed over ISP.
TEST(FuseTableTest, EveryFactoryDefaultLeavesIspOn) {
  ASSERT_GT(fuses::kFusePartCount, 100u);
  for (std::size_t i = 0; i < fuses::kFusePartCount; ++i) {
    const fuses::FusePart& part = fuses::kFuseParts[i];
    SCOPED_TRACE(part.avrdudeId);
    ASSERT_GE(part.byteCount, 1);
    ASSERT_LE(part.byteCount, 3);
    const auto programmed = [&](const char* name) {
      const fuses::BitPlace at = fuses::FindFuseBit(part, name);
      return at.byte >= 0 && (part.bytes[at.byte].factoryDefault & (1u << at.bit)) == 0;
    };
    if (fuses::FindFuseBit(part, "SPIEN").byte >= 0) {
      EXPECT_TRUE(programmed("SPIEN"));
    }
    EXPECT_FALSE(programmed("RSTDISBL"));
    EXPECT_FALSE(programmed("DWEN"));
  }
}

}  // namespace
