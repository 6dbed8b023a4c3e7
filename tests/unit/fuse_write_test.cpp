// What a fuse or lock write over the values just read would do: SPIEN and the
// bits no item covers stay as read, ISP-ending bits need the typed part name,
// clock changes are called out, and only changed bytes are written.
#include "fuses/fuse_write.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "isp_ending_spellings.h"

namespace {

// Joins with single spaces and gives "" for an empty list, so one string comparison checks the
// names, their number and their order.
std::string Joined(const std::vector<std::string>& names) {
  std::string all;
  for (const auto& name : names) all += (all.empty() ? "" : " ") + name;
  return all;
}

TEST(FuseWriteTest, PlansWhatReachesTheChip) {
  const struct {
    const char* what;
    const char* part;
    // A row for a two-byte part leaves the third element zero; the loop below stops at byteCount
    // and does not compare it.
    std::uint8_t read[3];
    std::uint8_t wanted[3];
    std::uint8_t written[3];
    // Measured between what was read and what will be written, not what was wanted: asking for
    // 0xF9 over 0xD9 only moves SPIEN, which is kept, so no byte changes.
    bool changes[3];
    bool keptSpien, keptUnnamed;
    const char* endsIsp;
    const char* clockBits;
  } cases[] = {
      {"nothing changed",
       "m328p",
       {0x62, 0xD9, 0xFF},
       {0x62, 0xD9, 0xFF},
       {0x62, 0xD9, 0xFF},
       {},
       false,
       false,
       "",
       ""},
      {"CKDIV8 off: a clock change in the low byte only",
       "m328p",
       {0x62, 0xD9, 0xFF},
       {0xE2, 0xD9, 0xFF},
       {0xE2, 0xD9, 0xFF},
       {true, false, false},
       false,
       false,
       "",
       "CKDIV8"},
      {"an external crystal: the clock field and the divider",
       "m328p",
       {0x62, 0xD9, 0xFF},
       {0xFF, 0xD9, 0xFF},
       {0xFF, 0xD9, 0xFF},
       {true, false, false},
       false,
       false,
       "",
       "SUT_CKSEL CKDIV8"},
      {"SPIEN unprogrammed stays programmed",
       "m328p",
       {0x62, 0xD9, 0xFF},
       {0x62, 0xF9, 0xFF},
       {0x62, 0xD9, 0xFF},
       {},
       true,
       false,
       "",
       ""},
      {"bits no item covers keep what was read, never 0",
       "m328p",
       {0x62, 0xD9, 0xFF},
       {0x62, 0xD9, 0x05},
       {0x62, 0xD9, 0xFD},
       {false, false, true},
       false,
       true,
       "",
       ""},
      {"RSTDISBL programmed",
       "m328p",
       {0x62, 0xD9, 0xFF},
       {0x62, 0x59, 0xFF},
       {0x62, 0x59, 0xFF},
       {false, true, false},
       false,
       false,
       "RSTDISBL",
       ""},
      {"DWEN on an ATtiny13, in its high byte",
       "t13",
       {0x6A, 0xFF},
       {0x6A, 0xF7},
       {0x6A, 0xF7},
       {false, true},
       false,
       false,
       "DWEN",
       ""},
      {"RSTDISBL already programmed is no new danger",
       "t13",
       {0x6A, 0xFE},
       {0x6A, 0xFE},
       {0x6A, 0xFE},
       {},
       false,
       false,
       "",
       ""},
      {"high and low swapped on an ATmega8: SPIEN is kept",
       "m8",
       {0xE1, 0xD9},
       {0xD9, 0xE1},
       {0xD9, 0xC1},
       {true, true},
       true,
       false,
       "",
       "SUT_CKSEL CKOPT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fuses::FusePart* part = fuses::FindFusePart(c.part);
    ASSERT_NE(part, nullptr);
    // The count passed is 0 because a part in the table brings its own. Bits outside the items
    // come from the reading: with items covering 0x07, wanted 0x05 over 0xFF gives 0x05 | 0xF8 =
    // 0xFD. SPIEN is held the same way: on the ATmega8, wanted 0xE1 over 0xD9 has bit 5 set where
    // the chip has it clear, so 0xC1 is written.
    const fuses::FuseWrite write = fuses::PlanFuseWrite(part, 0, c.read, c.wanted);
    ASSERT_EQ(write.byteCount, fuses::FuseByteCount(*part));
    for (int i = 0; i < write.byteCount; ++i) {
      EXPECT_EQ(write.bytes[i], c.written[i]) << "byte " << i;
      EXPECT_EQ(write.changes[i], c.changes[i]) << "byte " << i;
    }
    EXPECT_EQ(write.keptSpien, c.keptSpien);
    EXPECT_EQ(write.keptUnnamed, c.keptUnnamed);
    // Only items this write newly programs are listed. The ATtiny13 read as 0xFE already has
    // RSTDISBL at 0, so keeping it there lists nothing.
    EXPECT_EQ(Joined(write.endsIsp), c.endsIsp);
    EXPECT_EQ(Joined(write.clockBits), c.clockBits);
    // The typed name is due exactly when the row names an item that ends ISP; a clock change alone
    // does not ask for it.
    EXPECT_EQ(fuses::NeedsTypedPartName(write), *c.endsIsp != '\0');
    EXPECT_FALSE(write.unknownPart);
  }
}

// Each spelling the table has of an item that ends ISP, programmed from the
// factory values, needs the typed part name: a rule that forgot one fails here.
TEST(FuseWriteTest, EverySpellingOfAnIspEndingItemNeedsTheTypedName) {
  const struct {
    const char* name;
    const char* part;
  } cases[] = {{"RSTDISBL", "m328p"}, {"RSTDISBL", "t13"}, {"RSTDISBL", "t10"}, {"DWEN", "m328p"}, {"DWEN", "t13"}};
  // Collects the names the rows really exercised, to be held against the table's own spellings at
  // the end.
  std::set<std::string> pinned;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " " + c.name);
    const ItemProgrammed bytes = ProgrammedFromFactory(c.part, c.name);
    ASSERT_NE(bytes.part, nullptr);
    const fuses::FuseWrite write = fuses::PlanFuseWrite(bytes.part, 0, bytes.factory, bytes.wanted);
    // Equality, not a search: programming this one item must report it and no other.
    EXPECT_EQ(Joined(write.endsIsp), c.name);
    EXPECT_TRUE(fuses::NeedsTypedPartName(write));
    pinned.insert(c.name);
  }
  // The table is the reference here, so a new spelling in it fails until a row above covers it.
  for (const std::string& name : IspEndingSpellingsInTable()) EXPECT_TRUE(pinned.count(name)) << name;
}

TEST(FuseWriteTest, APartTheTableLacksIsWrittenAsWantedOnlyAfterTheTypedName) {
  const std::uint8_t read[2] = {0x11, 0x22};
  const std::uint8_t same[2] = {0x11, 0x22};
  const std::uint8_t wanted[2] = {0x11, 0x00};
  // With no part to supply a byte count the caller gives it, here 2. No bit is kept as read
  // either: 0x22 becomes 0x00 exactly as wanted.
  const fuses::FuseWrite write = fuses::PlanFuseWrite(nullptr, 2, read, wanted);
  EXPECT_TRUE(write.unknownPart);
  EXPECT_EQ(write.bytes[1], 0x00);
  EXPECT_FALSE(write.changes[0]);
  EXPECT_TRUE(write.changes[1]);
  EXPECT_TRUE(fuses::NeedsTypedPartName(write));
  // Being unknown is not enough to ask for the name; with equal bytes nothing would be written, so
  // nothing needs confirming.
  EXPECT_FALSE(fuses::NeedsTypedPartName(fuses::PlanFuseWrite(nullptr, 2, read, same)));
}

TEST(FuseWriteTest, TheTypedNameMustBeThePart) {
  const fuses::FusePart* t85 = fuses::FindFusePart("t85");
  const struct {
    const char* typed;
    bool confirms;
  } cases[] = {{"t85", true}, {" T85 ", true}, {"attiny85", true}, {"ATtiny85", true}, {"", false},
               {"  ", false}, {"t8", false},   {"t85x", false},    {"是", false},      {"yes", false}};
  // Case and surrounding blanks are ignored, and either the id or the device name will do, but the
  // match must be whole: neither the shorter t8 nor the longer t85x confirms, nor does a plain
  // yes.
  for (const auto& c : cases) EXPECT_EQ(fuses::TypedPartNameConfirms(c.typed, "t85", t85), c.confirms) << c.typed;
  EXPECT_TRUE(fuses::TypedPartNameConfirms("x99", "x99", nullptr));
  EXPECT_FALSE(fuses::TypedPartNameConfirms("ATtiny85", "x99", nullptr));
}

TEST(FuseWriteTest, LockBitsOnlyEverLock) {
  const fuses::FusePart* m328p = fuses::FindFusePart("m328p");
  const fuses::FusePart* t13 = fuses::FindFusePart("t13");
  const struct {
    const char* what;
    const fuses::FusePart* part;
    // A programmed lock bit is 0. Going from 1 to 0 sets locks; going from 0 to 1 sets needsErase.
    std::uint8_t read, wanted, written;
    bool changes, locks, needsErase, keptUnnamed;
  } cases[] = {
      {"unchanged", m328p, 0xFF, 0xFF, 0xFF, false, false, false, false},
      {"LB: no read-back after this", m328p, 0xFF, 0xFC, 0xFC, true, true, false, false},
      {"no item covers the two top bits", m328p, 0xFF, 0x3C, 0xFC, true, true, false, true},
      {"BLB1 on an ATtiny13, which has none", t13, 0xFF, 0xCF, 0xFF, false, false, false, true},
      {"the ATtiny12's lock bits are bits 1 and 2", fuses::FindFusePart("t12"), 0xFF, 0xF8, 0xF9, true, true, false,
       true},
      {"unlocking takes a chip erase", m328p, 0xFC, 0xFF, 0xFF, true, false, true, false},
      {"a part the table lacks", nullptr, 0xFF, 0x00, 0x00, true, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Bits outside the lock items come from the reading. The ATtiny12 covers 0x06, so wanted 0xF8
    // over 0xFF gives 0xF9. The ATtiny13 covers 0x03, so wanted 0xCF over 0xFF gives 0xFF again:
    // no change, yet keptUnnamed tells that the request was not met in full. A null part has no
    // items to go by and takes the wanted byte whole.
    const fuses::LockWrite write = fuses::PlanLockWrite(c.part, c.read, c.wanted);
    EXPECT_EQ(write.value, c.written);
    EXPECT_EQ(write.changes, c.changes);
    EXPECT_EQ(write.locks, c.locks);
    // The plan for unlocking still carries the wanted value with changes set, so a caller has to
    // look at needsErase before writing it.
    EXPECT_EQ(write.needsErase, c.needsErase);
    EXPECT_EQ(write.keptUnnamed, c.keptUnnamed);
  }
}

}  // namespace
