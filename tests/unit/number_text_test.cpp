#include "base/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace {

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
    EXPECT_EQ(numtext::ParseDecimal(c.text, c.max), c.decimal) << c.text;
    EXPECT_EQ(numtext::ParseHexOrDecimal(c.text, c.max), c.hexOrDecimal) << c.text;
  }
}

TEST(NumberTextTest, DecimalAndHex) {
  EXPECT_EQ(numtext::Decimal(0), "0");
  EXPECT_EQ(numtext::Decimal(1000), "1000");
  EXPECT_EQ(numtext::Decimal(18446744073709551615u), "18446744073709551615");
  EXPECT_EQ(numtext::Hex(0), "0");
  EXPECT_EQ(numtext::Hex(0xE01, 4), "0E01");
  EXPECT_EQ(numtext::Hex(0x1F600, 4), "1F600");
  EXPECT_EQ(numtext::Hex(0, 0), "0");
}

TEST(NumberTextTest, ExitStatusIsHexFromTheCrashRangeOn) {
  struct Case {
    std::uint32_t status;
    const char* text;
  };
  const Case cases[] = {{0, "0"},
                        {1, "1"},
                        {2147483647u, "2147483647"},
                        {0x80000000u, "0x80000000"},
                        {0xC0000005u, "0xC0000005"},
                        {0xC0000135u, "0xC0000135"},
                        {0xFFFFFFFFu, "0xFFFFFFFF"}};
  for (const Case& c : cases) EXPECT_EQ(numtext::ExitStatus(c.status), c.text) << c.status;
}

TEST(NumberTextTest, SecondsWithOneDecimalRounded) {
  struct Case {
    std::uint64_t ms;
    const char* text;
  };
  const Case cases[] = {{0, "0.0"},
                        {49, "0.0"},
                        {50, "0.1"},
                        {3249, "3.2"},
                        {3250, "3.3"},
                        {59960, "60.0"},
                        {123456789, "123456.8"},
                        {18446744073709551615u, "18446744073709551.6"}};
  for (const Case& c : cases) EXPECT_EQ(numtext::Seconds(c.ms), c.text) << c.ms;
}

}  // namespace
