#include "base/mbcs_text.h"

#include <gtest/gtest.h>

namespace {

// Ideographic space in code page 936, and a character whose trail byte is 0x5C ('\\').
const std::string kIdeoSpace = "\xA1\xA1";
const std::string kTrail5C = "\x81\x5C";

struct TrimCase {
  const char* name;
  std::string input;
  std::string right;  // after TrimRightWhiteSpace
  std::string left;   // after TrimLeftWhiteSpace
};

void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }

class TrimTest : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimTest, TrimsOnlyAsciiWhiteSpaceOnItsSide) {
  const TrimCase& c = GetParam();
  std::string right = c.input;
  mbcs::TrimRightWhiteSpace(right, mbcs::IsLeadByteCp936);
  EXPECT_EQ(right, c.right);
  std::string left = c.input;
  mbcs::TrimLeftWhiteSpace(left, mbcs::IsLeadByteCp936);
  EXPECT_EQ(left, c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrimTest,
    testing::Values(
        TrimCase{"empty", "", "", ""}, TrimCase{"blanks_only", "   ", "", ""},
        TrimCase{"all_six_white_space_bytes", "\t\n\v\f\r a\t\n\v\f\r ", "\t\n\v\f\r a", "a\t\n\v\f\r "},
        TrimCase{"inner_blanks_stay", " a b ", " a b", "a b "},
        TrimCase{"ideographic_space_is_not_trimmed", kIdeoSpace + "a" + kIdeoSpace, kIdeoSpace + "a" + kIdeoSpace,
                 kIdeoSpace + "a" + kIdeoSpace},
        TrimCase{"blanks_around_double_byte", " " + kTrail5C + " ", " " + kTrail5C, kTrail5C + " "},
        // 0x81 0x20 is one character: its second byte is not a blank.
        TrimCase{"blank_as_second_byte", std::string("a\x81 "), std::string("a\x81 "), std::string("a\x81 ")},
        TrimCase{"lone_lead_byte_at_end", std::string("  a\x81"), std::string("  a\x81"), std::string("a\x81")},
        TrimCase{"other_control_bytes_stay", std::string("\x01 a \x1f"), std::string("\x01 a \x1f"),
                 std::string("\x01 a \x1f")}),
    [](const testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.name); });

TEST(IsLeadByteCp936Test, LeadBytesRunFrom0x81To0xFE) {
  struct Row {
    unsigned char byte;
    bool lead;
  };
  const Row rows[] = {{0x80, false}, {0x81, true}, {0xFE, true}, {0xFF, false}};
  for (const Row& row : rows) {
    EXPECT_EQ(mbcs::IsLeadByteCp936(row.byte), row.lead) << "byte 0x" << std::hex << int{row.byte};
  }
}

TEST(FindLastCharTest, SkipsTrailBytesThatLookLikeTheCharacter) {
  // C:\ + a folder whose name ends in a 0x5C trail byte + \a.hex
  const std::string path = "C:\\" + kTrail5C + "\\a.hex";
  EXPECT_EQ(mbcs::FindLastChar(path, '\\', mbcs::IsLeadByteCp936), 5u);
  EXPECT_EQ(mbcs::FindLastChar(kTrail5C, '\\', mbcs::IsLeadByteCp936), std::string::npos);
  EXPECT_EQ(mbcs::FindLastChar(kTrail5C, '\\', mbcs::IsLeadByteNone), 1u);
  EXPECT_EQ(mbcs::FindLastChar("", ',', mbcs::IsLeadByteCp936), std::string::npos);
}

TEST(WholeCharsWithinTest, CutsBetweenCharactersAndAlwaysMovesOn) {
  // "a" + 文 (0xCE 0xC4) + "b" + 0x81 0x5C + "c": characters start at 0, 1, 3, 4 and 6.
  const std::string text =
      "a\xCE\xC4"
      "b" +
      kTrail5C + "c";
  struct Row {
    std::size_t pos, most, expected;
  };
  const Row rows[] = {
      {0, 1, 1}, {0, 2, 1}, {0, 3, 3}, {0, 5, 4}, {0, 100, 7},  // within the limit, never into a character
      {1, 1, 2}, {4, 1, 2},                                     // a character longer than the limit, whole
      {3, 3, 3}, {6, 5, 1}, {7, 5, 0},                          // from inside the text, to its end
  };
  for (const Row& row : rows) {
    EXPECT_EQ(mbcs::WholeCharsWithin(text, row.pos, row.most, mbcs::IsLeadByteCp936), row.expected)
        << "from " << row.pos << " within " << row.most;
  }
  // A lead byte at the very end is a character of its own.
  EXPECT_EQ(mbcs::WholeCharsWithin(std::string("ab\x81"), 0, 2, mbcs::IsLeadByteCp936), 2u);
  EXPECT_EQ(mbcs::WholeCharsWithin(std::string("ab\x81"), 2, 2, mbcs::IsLeadByteCp936), 1u);
}

}  // namespace
