#include "settings/mcu_list.h"

#include <gtest/gtest.h>

namespace {

TEST(SplitMcuTypeStringTest, SplitsFromTheRightKeepingEntriesAsTheyStand) {
  struct Case {
    std::string value;
    std::vector<std::string> slots;  // last entry first
  };
  const Case cases[] = {
      {"2313,m8", {"m8", "2313"}},
      {"m8", {"m8"}},
      {"", {""}},
      {"m8, m16", {" m16", "m8"}},
      {" m8 , m16 ", {" m16 ", " m8 "}},
      {"m8,,m16", {"m16", "", "m8"}},
      {",", {"", ""}},
      {",m8,", {"", "m8", ""}},
      // A comma-like byte inside a double-byte character is not a separator.
      {"\x81,x,y", {"y", "\x81,x"}},
  };
  for (const Case& c : cases) {
    std::string value = c.value;
    EXPECT_EQ(settings::SplitMcuTypeString(value, mbcs::IsLeadByteCp936), c.slots) << c.value;
    EXPECT_EQ(value, c.slots.back()) << "the value keeps only its first entry";
  }
}

TEST(SplitMcuTypeStringTest, KeepsEveryEntryOfALongList) {
  std::string value;
  const std::size_t entries = settings::kMaxMcuTypes * 3 + 7;
  for (std::size_t i = 0; i < entries; ++i) value += (i ? "," : "") + ("t" + std::to_string(i));
  const auto slots = settings::SplitMcuTypeString(value, mbcs::IsLeadByteCp936);
  ASSERT_EQ(slots.size(), entries);
  for (std::size_t i = 0; i < entries; ++i) EXPECT_EQ(slots[entries - 1 - i], "t" + std::to_string(i));
}

}  // namespace
