// The fuse values production writes into every chip: config.ini's list, and
// the values it refuses, since no one is there to confirm a risky one per chip.
#include "fuses/production_fuses.h"

#include <gtest/gtest.h>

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

}  // namespace
