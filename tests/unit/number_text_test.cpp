#include "base/number_text.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberTextTest, DecimalAndHex) {
  EXPECT_EQ(numtext::Decimal(0), "0");
  EXPECT_EQ(numtext::Decimal(1000), "1000");
  EXPECT_EQ(numtext::Decimal(18446744073709551615u), "18446744073709551615");
  EXPECT_EQ(numtext::Hex(0), "0");
  EXPECT_EQ(numtext::Hex(0xE01, 4), "0E01");
  EXPECT_EQ(numtext::Hex(0x1F600, 4), "1F600");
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
  const Case cases[] = {{0, "0.0"}, {49, "0.0"}, {50, "0.1"}, {3249, "3.2"}, {3250, "3.3"}, {59960, "60.0"},
                        {123456789, "123456.8"}};
  for (const Case& c : cases) EXPECT_EQ(numtext::Seconds(c.ms), c.text) << c.ms;
}

}  // namespace
