#include "production/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace {

using production::ParseDecimal;
using production::ParseHexOrDecimal;

constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();

TEST(NumberTextTest, ParsesOnlyPlainNumbersWithinTheLimit) {
  struct Case {
    const char* text;
    std::uint64_t max;
    std::optional<std::uint64_t> decimal;
    std::optional<std::uint64_t> hexOrDecimal;
  };
  const Case cases[] = {
      {"0", kTop, 0, 0},
      {"1000", kTop, 1000, 1000},
      {"007", kTop, 7, 7},
      {"18446744073709551615", kTop, kTop, kTop},
      {"18446744073709551616", kTop, std::nullopt, std::nullopt},
      {"99999999999999999999999", kTop, std::nullopt, std::nullopt},
      {"0xFFFFFFFFFFFFFFFF", kTop, std::nullopt, kTop},
      {"0x10000000000000000", kTop, std::nullopt, std::nullopt},
      {"65535", 0xFFFF, 65535, 65535},
      {"65536", 0xFFFF, std::nullopt, std::nullopt},
      {"0xffff", 0xFFFF, std::nullopt, 0xFFFF},
      {"0X1f", 0xFFFF, std::nullopt, 0x1F},
      {"0x10000", 0xFFFF, std::nullopt, std::nullopt},
      {"7", 5, std::nullopt, std::nullopt},  // a single digit above the limit
      {"5", 5, 5, 5},
      {"0", 0, 0, 0},
      {"", kTop, std::nullopt, std::nullopt},
      {"0x", kTop, std::nullopt, std::nullopt},
      {"-1", kTop, std::nullopt, std::nullopt},
      {"+1", kTop, std::nullopt, std::nullopt},
      {" 1", kTop, std::nullopt, std::nullopt},
      {"1 ", kTop, std::nullopt, std::nullopt},
      {"1e3", kTop, std::nullopt, std::nullopt},
      {"0x1g", kTop, std::nullopt, std::nullopt},
      {"\xEF\xBC\x91", kTop, std::nullopt, std::nullopt},  // a full-width 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDecimal(c.text, c.max), c.decimal) << c.text;
    EXPECT_EQ(ParseHexOrDecimal(c.text, c.max), c.hexOrDecimal) << c.text;
  }
}

TEST(NumberTextTest, FormatsDecimalAndPaddedHex) {
  EXPECT_EQ(production::DecimalText(0), "0");
  EXPECT_EQ(production::DecimalText(1000), "1000");
  EXPECT_EQ(production::DecimalText(kTop), "18446744073709551615");
  EXPECT_EQ(production::HexText(0, 2), "00");
  EXPECT_EQ(production::HexText(0xAB, 4), "00AB");
  EXPECT_EQ(production::HexText(0x12345, 2), "12345");
  EXPECT_EQ(production::HexText(0, 0), "0");
}

}  // namespace
