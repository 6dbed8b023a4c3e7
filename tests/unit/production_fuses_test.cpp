// The fuse values production writes into every chip: config.ini's list, and
// the values it refuses, since no one is there to confirm a risky one per chip.
#include "fuses/production_fuses.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "isp_ending_spellings.h"

namespace {

TEST(ProductionFusesTest, TheListAsConfigIniHoldsIt) {
  const struct {
    const char* text;
    const char* canonical;  // nullptr: refused
  } cases[] = {
      {"lfuse:0xE4 hfuse:0xD9", "lfuse:0xE4 hfuse:0xD9"},
      {"  hfuse:d9\tlfuse:0xe4 ", "hfuse:0xD9 lfuse:0xE4"},
      {"fuse:0x5F", "fuse:0x5F"},
      {"", nullptr},
      {"lfuse", nullptr},
      {"lfuse:", nullptr},
      {":0xE4", nullptr},
      {"lfuse:0x1E4", nullptr},
      {"lfuse:0xE4 lfuse:0xE1", nullptr},
      {"lfuse=0xE4", nullptr},
      {"lfuse:0xE4,hfuse:0xD9", nullptr},
  };
  for (const auto& c : cases) {
    const auto list = fuses::ParseFuseList(c.text);
    EXPECT_EQ(list ? fuses::FuseListText(*list) : std::string("refused"), c.canonical ? c.canonical : "refused")
        << '"' << c.text << '"';
  }
  EXPECT_EQ(fuses::FuseListOperations(*fuses::ParseFuseList("lfuse:0xE4 hfuse:0xD9")),
            " -U lfuse:w:0xE4:m -U hfuse:w:0xD9:m");
}

// Each spelling the table has of an item that ends ISP, programmed: production
// refuses it. A rule that forgot one fails here.
TEST(ProductionFusesTest, EverySpellingOfAnIspEndingItemIsRefused) {
  const struct {
    const char* name;
    const char* part;
  } cases[] = {{"RSTDISBL", "m8"}, {"RSTDISBL", "t85"}, {"RSTDISBL", "t10"}, {"DWEN", "t85"}, {"DWEN", "t2313"}};
  std::set<std::string> pinned;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " " + c.name);
    const ItemProgrammed bytes = ProgrammedFromFactory(c.part, c.name);
    ASSERT_NE(bytes.part, nullptr);
    std::vector<fuses::FuseSetting> list;
    for (int b = 0; b < fuses::FuseByteCount(*bytes.part); ++b) {
      list.push_back({fuses::FuseMemoryName(*bytes.part, b), bytes.wanted[b]});
    }
    const auto check = fuses::CheckProductionFuses(bytes.part, list);
    EXPECT_EQ(check.problem, fuses::ProductionFuseProblem::EndsIsp);
    EXPECT_EQ(check.detail, c.name);
    pinned.insert(c.name);
  }
  for (const std::string& name : IspEndingSpellingsInTable()) EXPECT_TRUE(pinned.count(name)) << name;
}

TEST(ProductionFusesTest, OnlyValuesThatLeaveTheChipProgrammableGoIntoEveryChip) {
  using P = fuses::ProductionFuseProblem;
  const struct {
    const char* part;
    const char* list;
    P problem;
    const char* detail;
  } cases[] = {
      {"m8", "lfuse:0xE4 hfuse:0xD9", P::None, ""},
      {"m328p", "lfuse:0xFF hfuse:0xDE efuse:0xFD", P::None, ""},
      {"m8", "efuse:0xFF", P::NotThePartsByte, "efuse"},
      {"m8", "hfuse:0x59", P::EndsIsp, "RSTDISBL"},
      {"t13", "hfuse:0xF7", P::EndsIsp, "DWEN"},
      {"m8", "hfuse:0xF9", P::SpienOff, "SPIEN"},
      {"m328p", "efuse:0x05", P::UnnamedProgrammed, "efuse"},
      {"x99", "lfuse:0xE4", P::UnknownPart, ""},
  };
  for (const auto& c : cases) {
    const auto check = fuses::CheckProductionFuses(fuses::FindFusePart(c.part), *fuses::ParseFuseList(c.list));
    EXPECT_EQ(check.problem, c.problem) << c.part << " " << c.list;
    EXPECT_EQ(check.detail, c.detail) << c.part << " " << c.list;
  }
}

// Fuses holds the part the values were read from: values for another part, or
// an earlier version's list with no part, are never written.
TEST(ProductionFusesTest, ValuesAreWrittenOnlyIntoThePartTheyWereStoredFor) {
  using P = fuses::ProductionFuseProblem;
  const struct {
    const char* stored;
    const char* selected;
    P problem;
    const char* detail;
  } cases[] = {
      {"m8: lfuse:0xE4 hfuse:0xD9", "m8", P::None, ""},
      {"  M8:\tlfuse:0xE4 hfuse:0xD9 ", "m8", P::None, ""},
      {"m8: lfuse:0xE4 hfuse:0xD9", "M8", P::None, ""},
      // m8's 8 MHz inside is a low-frequency crystal on m328p.
      {"m8: lfuse:0xE4 hfuse:0xD9", "m328p", P::OtherPart, "m8"},
      {"m328p: lfuse:0xFF hfuse:0xDE efuse:0xFD", "m8", P::OtherPart, "m328p"},
      {"lfuse:0xE4 hfuse:0xD9", "m8", P::NoPartStored, ""},
      {"fuse:0x5F", "t11", P::NoPartStored, ""},
      // Stored for the part, and still checked as every production value is.
      {"m8: hfuse:0x59", "m8", P::EndsIsp, "RSTDISBL"},
      {"x99: lfuse:0xE4", "x99", P::UnknownPart, ""},
  };
  for (const auto& c : cases) {
    const auto stored = fuses::ParseProductionFuses(c.stored);
    ASSERT_TRUE(stored) << c.stored;
    const auto check = fuses::CheckProductionFusesFor(c.selected, stored->part, stored->fuses);
    EXPECT_EQ(check.problem, c.problem) << c.stored << " / " << c.selected;
    EXPECT_EQ(check.detail, c.detail) << c.stored << " / " << c.selected;
  }
  for (const char* bad : {"m8:", "m8: ", "m8: m8: lfuse:0xE4", "m8: lfuse", ":", "m8 lfuse:0xE4"})
    EXPECT_FALSE(fuses::ParseProductionFuses(bad)) << '"' << bad << '"';
  const auto m8 = fuses::ParseProductionFuses("m8: lfuse:0xe4 hfuse:d9");
  ASSERT_TRUE(m8);
  EXPECT_EQ(m8->part, "m8");
  EXPECT_EQ(fuses::FuseListText(m8->fuses), "lfuse:0xE4 hfuse:0xD9");
}

// A lock value programs only bits the part's lock byte has: on a part without
// boot lock bits 0xC0 would set bits no chip reads back.
TEST(ProductionFusesTest, ALockValueProgramsOnlyThePartsLockBits) {
  using P = fuses::ProductionLockProblem;
  const struct {
    const char* part;
    std::uint8_t value;
    P problem;
    std::uint8_t fitting;
  } cases[] = {
      {"m8", 0xFC, P::None, 0xFC},
      {"m8", 0xC0, P::None, 0xC0},
      {"m328p", 0xC0, P::None, 0xC0},
      {"t85", 0xFC, P::None, 0xFC},
      {"t85", 0xC0, P::UnnamedProgrammed, 0xFC},
      {"m48", 0xC0, P::UnnamedProgrammed, 0xFC},
      {"m8", 0x3C, P::UnnamedProgrammed, 0xFC},
  };
  for (const auto& c : cases) {
    const auto* part = fuses::FindFusePart(c.part);
    ASSERT_NE(part, nullptr) << c.part;
    const auto check = fuses::CheckProductionLock(part, c.value);
    EXPECT_EQ(check.problem, c.problem) << c.part << " " << int{c.value};
    EXPECT_EQ(check.fitting, c.fitting) << c.part << " " << int{c.value};
  }
  EXPECT_EQ(fuses::CheckProductionLock(nullptr, 0xFC).problem, P::UnknownPart);
}

}  // namespace
