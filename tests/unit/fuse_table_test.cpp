// The table made from avrdude 7.3's device data: factory values as the chips
// ship (cross-checked with the datasheets), where the items sit, and a second
// opinion from avr-libc's headers on every bit both name.
#include "fuses/fuse_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "avr_libc_fuse_bits.h"
#include "fuses/fuse_write.h"

namespace {

TEST(FuseTableTest, FactoryValuesAreTheDeviceDatas) {
  const struct {
    const char* id;
    const char* device;
    int bytes;
    std::uint8_t factory[3];
    std::uint8_t lock;
    std::uint8_t lockBits;  // the bits the lock items cover
  } parts[] = {
      {"m8", "ATmega8", 2, {0xE1, 0xD9}, 0xFF, 0x3F},
      {"m328p", "ATmega328P", 3, {0x62, 0xD9, 0xFF}, 0xFF, 0x3F},
      {"t13", "ATtiny13", 2, {0x6A, 0xFF}, 0xFF, 0x03},
      {"t85", "ATtiny85", 3, {0x62, 0xDF, 0xFF}, 0xFF, 0x03},
      {"t2313", "ATtiny2313", 3, {0x64, 0xDF, 0xFF}, 0xFF, 0x03},
      // avr-libc says 0x62 for both; the chips ship 0x6E, and so says the device data.
      {"t88", "ATtiny88", 3, {0x6E, 0xDF, 0xFF}, 0xFF, 0x03},
      // HWBE unprogrammed (0xFB): chips sold with a DFU boot loader come with it programmed (0xF3).
      {"m32u4", "ATmega32U4", 3, {0x52, 0x99, 0xFB}, 0xFF, 0x3F},
      {"m16u2", "ATmega16U2", 3, {0x5E, 0xD9, 0xF4}, 0xFF, 0x3F},
      {"m1284p", "ATmega1284P", 3, {0x62, 0x99, 0xFF}, 0xFF, 0x3F},
      {"m16a", "ATmega16A", 2, {0xE1, 0x99}, 0xFF, 0x3F},
      // Only LB: avr-libc lists boot lock bits the ATmega48P lacks.
      {"m48p", "ATmega48P", 3, {0x62, 0xDF, 0xFF}, 0xFF, 0x03},
      // The lock bits of the small tinies sit at bits 1 and 2.
      {"t12", "ATtiny12", 1, {0x52}, 0xFF, 0x06},
      {"t10", "ATtiny10", 1, {0xFF}, 0xFF, 0x03},
  };
  for (const auto& p : parts) {
    SCOPED_TRACE(p.id);
    const fuses::FusePart* part = fuses::FindFusePart(p.id);
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(fuses::PartDevice(*part), p.device);
    ASSERT_EQ(fuses::FuseByteCount(*part), p.bytes);
    for (int i = 0; i < p.bytes; ++i) EXPECT_EQ(fuses::FactoryValue(*part, i), p.factory[i]) << "byte " << i;
    EXPECT_EQ(fuses::FactoryValue(*part, fuses::kLockByte), p.lock);
    EXPECT_EQ(fuses::CoveredBits(*part, fuses::kLockByte), p.lockBits);
  }
}

TEST(FuseTableTest, ItemsMemoryNamesAndLookup) {
  const fuses::FusePart* m328p = fuses::FindFusePart("M328P");
  ASSERT_NE(m328p, nullptr);
  EXPECT_STREQ(fuses::FuseMemoryName(*m328p, 0), "lfuse");
  EXPECT_STREQ(fuses::FuseMemoryName(*m328p, 2), "efuse");
  EXPECT_STREQ(fuses::FuseMemoryName(*m328p, fuses::kLockByte), "lock");
  EXPECT_EQ(fuses::FuseMemoryName(*m328p, -1), nullptr);
  EXPECT_STREQ(fuses::FuseMemoryName(*fuses::FindFusePart("t13"), 1), "hfuse");
  EXPECT_STREQ(fuses::FuseMemoryName(*fuses::FindFusePart("t12"), 0), "fuse");
  EXPECT_STREQ(fuses::FuseMemoryName(*fuses::FindFusePart("t10"), fuses::kLockByte), "lockbits");
  // The extended byte has only its three brown-out bits.
  EXPECT_EQ(fuses::CoveredBits(*m328p, 2), 0x07);

  const struct {
    const char* id;
    const char* item;
    int byte;
    std::uint8_t mask;
    int factory;
    int values;
  } items[] = {
      {"m328p", "SUT_CKSEL", 0, 0x3F, 0x22, 55}, {"m328p", "BOOTSZ", 1, 0x06, 0, 4},
      {"m328p", "BODLEVEL", 2, 0x07, 7, 4},      {"m328p", "LB", 3, 0x03, 3, 3},
      {"m328p", "BLB1", 3, 0x30, 3, 4},          {"m8", "CKOPT", 1, 0x10, 1, 2},
      {"m8", "RSTDISBL", 1, 0x80, 1, 2},         {"t13", "DWEN", 1, 0x08, 1, 2},
      {"t13", "SPIEN", 0, 0x80, 0, 2},           {"t85", "SELFPRGEN", 2, 0x01, 1, 2},
      {"t2313", "DWEN", 1, 0x80, 1, 2},          {"t12", "LB", 3, 0x06, 3, 3},
  };
  for (const auto& want : items) {
    SCOPED_TRACE(std::string(want.id) + " " + want.item);
    const fuses::FusePart& part = *fuses::FindFusePart(want.id);
    const int index = fuses::FindItem(part, want.item);
    ASSERT_GE(index, 0);
    const fuses::FuseItem item = fuses::ItemAt(part, index);
    EXPECT_EQ(item.byte, want.byte);
    EXPECT_EQ(item.mask, want.mask);
    EXPECT_EQ(item.factory, want.factory);
    EXPECT_EQ(item.valueCount, want.values);
  }
  const fuses::FuseItem clock = fuses::ItemAt(*m328p, fuses::FindItem(*m328p, "SUT_CKSEL"));
  EXPECT_EQ(fuses::CommentText(clock.comment), "clock source");
  EXPECT_EQ(fuses::CommentText(fuses::ValueAt(clock, 1).comment),
            "int RC osc 8 MHz; startup time PWRDWN/RESET: 6 CK/14 CK + 0 ms");

  EXPECT_EQ(fuses::FindItem(*fuses::FindFusePart("m8"), "CKDIV8"), -1);
  // No factory value is known of the AT90S2333: neither source gives one.
  EXPECT_EQ(fuses::FindFusePart("2333"), nullptr);
  EXPECT_EQ(fuses::FindFusePart("nosuchpart"), nullptr);
  EXPECT_EQ(fuses::FindFusePart(""), nullptr);
}

// A slip in reading the data (an item put into the wrong byte, a factory value
// read wrongly) shows as a new chip that could not be programmed over ISP, or
// whose clock the window could not name.
TEST(FuseTableTest, EveryFactoryValueLeavesIspOnAndNamesItsClock) {
  ASSERT_GT(fuses::FusePartCount(), 150u);
  for (std::size_t p = 0; p < fuses::FusePartCount(); ++p) {
    const fuses::FusePart& part = fuses::FusePartAt(p);
    SCOPED_TRACE(fuses::PartId(part));
    ASSERT_GE(fuses::FuseByteCount(part), 1);
    ASSERT_LE(fuses::FuseByteCount(part), 3);
    for (int i = 0; i < fuses::ItemCount(part); ++i) {
      const fuses::FuseItem item = fuses::ItemAt(part, i);
      SCOPED_TRACE(item.name);
      ASSERT_TRUE(item.byte == fuses::kLockByte || item.byte < fuses::FuseByteCount(part));
      EXPECT_EQ(item.ValueIn(fuses::FactoryValue(part, item.byte)), item.factory);
      if (fuses::MeaningOf(item.name) == fuses::BitMeaning::SerialProgramming) EXPECT_EQ(item.factory, 0);
      if (fuses::EndsIsp(item.name)) EXPECT_EQ(item.factory, 1);
      if (!fuses::ChangesClock(item.name) || item.valueCount == 0) continue;
      bool named = false;
      for (int v = 0; v < item.valueCount; ++v) named |= fuses::ValueAt(item, v).value == item.factory;
      EXPECT_TRUE(named) << "factory value " << item.factory;
    }
  }
}

// avr-libc and the device data agree where each fuse bit sits, wherever both
// name it. Known disagreements are listed, each for a reason.
TEST(FuseTableTest, AvrLibcAgreesOnEveryBitBothName) {
  // avr-libc's name for what the device data calls otherwise, or keeps unnamed.
  const std::set<std::string> knownFuse = {
      // avr-libc's AT90S headers put FSTRT and SPIEN one bit off, and give these
      // parts a factory value with ISP off: the device data is taken.
      "AT90S4414",
      "AT90S8535",
      // avr-libc labels bits 2 and 3 of the ATmega103's fuse CKSEL2 and CKSEL3; the device data has
      // a two-bit clock field (bits 0 and 1) and EESAVE at bit 3.
      "ATmega103",
  };
  const auto base = [](std::string name) {
    while (!name.empty() && name.back() >= '0' && name.back() <= '9') name.pop_back();
    return name;
  };
  int compared = 0;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < kAvrLibcFuseBitCount; ++i) {
    const AvrLibcFuseBit& bit = kAvrLibcFuseBits[i];
    const fuses::FusePart* part = nullptr;
    for (std::size_t p = 0; p < fuses::FusePartCount() && !part; ++p)
      if (!strcasecmp(fuses::PartDevice(fuses::FusePartAt(p)), bit.device)) part = &fuses::FusePartAt(p);
    if (!part || knownFuse.count(bit.device)) continue;
    seen.insert(bit.device);
    // The item holding it: "CKDIV8" itself, or the field "SUT_CKSEL" for "CKSEL3" and "SUT1".
    int found = -1;
    for (int it = 0; it < fuses::ItemCount(*part) && found < 0; ++it) {
      const std::string name = fuses::ItemAt(*part, it).name;
      std::string field = "_" + name + "_";
      if (name == bit.name || field.find("_" + base(bit.name) + "_") != std::string::npos) found = it;
    }
    if (found < 0) continue;  // a bit only avr-libc names: the device data leaves it to keep as read
    const fuses::FuseItem item = fuses::ItemAt(*part, found);
    EXPECT_EQ(item.byte, bit.byte) << bit.device << " " << bit.name;
    EXPECT_TRUE(item.mask & (1u << bit.bit))
        << bit.device << " " << bit.name << " bit " << bit.bit << " not in " << item.name;
    ++compared;
  }
  EXPECT_GT(seen.size(), 150u);
  EXPECT_GT(compared, 1500);

  // lock.h is one header for all: it says which groups exist, always at bits 0..5.
  const std::set<std::string> knownLock = {
      // Lock bits at bits 1 and 2 (their datasheets' Write Lock Bits instruction), not lock.h's 0 and 1.
      "AT90S1200", "AT90S2313", "AT90S2323", "AT90S2343", "AT90S4414", "AT90S4433", "AT90S4434", "AT90S8515",
      "AT90S8535", "ATmega103", "ATtiny12", "ATtiny15", "ATtiny22",
      // avr-libc gives the ATmega48P boot lock bits; it has no boot section.
      "ATmega48P",
      // avr-libc's header for it says only LB; the part has a boot section and its lock bits.
      "ATmega32HVBREVB"};
  int locks = 0;
  for (std::size_t i = 0; i < kAvrLibcLockCount; ++i) {
    const AvrLibcLock& lock = kAvrLibcLocks[i];
    const fuses::FusePart* part = nullptr;
    for (std::size_t p = 0; p < fuses::FusePartCount() && !part; ++p)
      if (!strcasecmp(fuses::PartDevice(fuses::FusePartAt(p)), lock.device)) part = &fuses::FusePartAt(p);
    if (!part || knownLock.count(lock.device) || !lock.bits) continue;
    EXPECT_EQ(fuses::CoveredBits(*part, fuses::kLockByte), lock.bits) << lock.device;
    ++locks;
  }
  EXPECT_GT(locks, 150);
}

}  // namespace
