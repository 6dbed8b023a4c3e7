/*
 * Checks finding and replacing one value in INI text held in a string, with the code page 936
 * lead-byte test passed to both calls. One table pairs a text with the value found or none, the
 * other a text before a write with the whole text after it. Each write in the table is read back,
 * so finding and writing must agree on which section, line and bytes hold the value. A last test
 * compares a whole text after a write in one section and reads keys that the write must leave
 * alone.
 */
#include "settings/ini_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using settings::FindIniValue;
using settings::WithIniValue;

std::optional<std::string> Find(const std::string& text, const char* section, const char* key) {
  // The lead-byte test keeps the two bytes of a character together. In TrailByteIsNoBracket the
  // header line is "[LastPath]" and then BE 5D: were 5D taken for the last ']', the section's name
  // would run on past "LastPath" and the key would not be found.
  return FindIniValue(text, section, key, mbcs::IsLeadByteCp936);
}

std::string With(const std::string& text, const char* section, const char* key, const std::string& value) {
  return WithIniValue(text, section, key, value, mbcs::IsLeadByteCp936);
}

// A code page 936 character whose trail byte is ']'.
const std::string kTrailBracket = "\xBE\x5D";

struct FindCase {
  // Becomes the end of the test's name, so it must be unique in its table and hold only letters,
  // digits and underscores.
  const char* name;
  std::string text;
  // std::nullopt stands for a key that is not found, an empty string for one that is there without
  // a value: a line "SrcFilename" with no '=' gives "".
  std::optional<std::string> value;
};

class IniFindTest : public testing::TestWithParam<FindCase> {};

TEST_P(IniFindTest, ReadsAsTheProfileCallsDo) {
  EXPECT_EQ(Find(GetParam().text, "LastPath", "SrcFilename"), GetParam().value);
}

// Blanks and a closing 0x1A go from the value's ends, then one pair of like quotes. A section's
// name runs to the last ']' of its line, so "[LastPath]]" is another section. Only the first
// section of the name is searched, even if the key stands in a second one.
INSTANTIATE_TEST_SUITE_P(
    Files, IniFindTest,
    testing::Values(
        FindCase{"Plain", "[LastPath]\r\nSrcFilename=a.hex\r\n", "a.hex"},
        FindCase{"NoFinalNewline", "[LastPath]\r\nSrcFilename=a.hex", "a.hex"},
        FindCase{"BareNewlines", "[LastPath]\nSrcFilename=a.hex\n", "a.hex"},
        FindCase{"AnyCaseAndBlanks", "  [lastpath]  \r\n\t srcfilename \t=  a b.hex \x1A\r\n", "a b.hex"},
        FindCase{"QuotesRemovedInPairsOnly", "[LastPath]\r\nSrcFilename=\"a.hex\"\r\n", "a.hex"},
        FindCase{"SingleQuotes", "[LastPath]\r\nSrcFilename='a.hex'\r\n", "a.hex"},
        FindCase{"UnpairedQuoteKept", "[LastPath]\r\nSrcFilename=\"a.hex\r\n", "\"a.hex"},
        FindCase{"LoneQuoteKept", "[LastPath]\r\nSrcFilename=\"\r\n", "\""},
        FindCase{"EqualsInTheValue", "[LastPath]\r\nSrcFilename=a=b.hex\r\n", "a=b.hex"},
        FindCase{"NoEquals", "[LastPath]\r\nSrcFilename\r\n", ""},
        FindCase{"Empty", "[LastPath]\r\nSrcFilename=\r\n", ""},
        FindCase{"FirstKeyWins", "[LastPath]\r\nSrcFilename=a.hex\r\nSrcFilename=b.hex\r\n", "a.hex"},
        FindCase{"OnlyTheFirstSectionCounts", "[LastPath]\r\nX=1\r\n[LastPath]\r\nSrcFilename=b.hex\r\n", std::nullopt},
        FindCase{"OtherSection", "[MCUType]\r\nSrcFilename=a.hex\r\n", std::nullopt},
        FindCase{"BeforeAnySection", "SrcFilename=a.hex\r\n[LastPath]\r\n", std::nullopt},
        FindCase{"HeaderWithoutBracketIsAKey", "[LastPath\r\nSrcFilename=a.hex\r\n", std::nullopt},
        FindCase{"NameToTheLastBracket", "[LastPath]]\r\nSrcFilename=a.hex\r\n", std::nullopt},
        FindCase{"Cp936Value", "[LastPath]\r\nSrcFilename=D:\\\xB9\xCC\xBC\xFE\\" + kTrailBracket + ".hex\r\n",
                 "D:\\\xB9\xCC\xBC\xFE\\" + kTrailBracket + ".hex"},
        FindCase{"TrailByteIsNoBracket", "[LastPath]" + kTrailBracket + "\r\nSrcFilename=a.hex\r\n", "a.hex"},
        FindCase{"NoFile", "", std::nullopt}),
    [](const testing::TestParamInfo<FindCase>& info) { return info.param.name; });

struct WriteCase {
  const char* name;
  std::string before;
  std::string after;
};

class IniWriteTest : public testing::TestWithParam<WriteCase> {};

TEST_P(IniWriteTest, ChangesOnlyTheValue) {
  const std::string written = With(GetParam().before, "LastPath", "SrcFilename", "\xB9\xCC\xBC\xFE.hex");
  EXPECT_EQ(written, GetParam().after);
  // Reading back would catch a key added where the search does not look, such as in the second of
  // two sections with the same name.
  EXPECT_EQ(Find(written, "LastPath", "SrcFilename"), "\xB9\xCC\xBC\xFE.hex");
}

// Old quotes go with the old value, but the blanks around it stay. A new key goes after the
// section's last line that is not blank, so the empty line before [MCUType] stays where it was.
// Added lines take the text's own line end, LF after "[LastPath]\nX=1", and CR LF for an empty
// text.
INSTANTIATE_TEST_SUITE_P(
    Files, IniWriteTest,
    testing::Values(WriteCase{"NoFile", "", "[LastPath]\r\nSrcFilename=\xB9\xCC\xBC\xFE.hex\r\n"},
                    WriteCase{"ReplacedInPlace", "; mine\r\n[LastPath]\r\n  SrcFilename = \"old\"  \r\nX=1\r\n",
                              "; mine\r\n[LastPath]\r\n  SrcFilename = \xB9\xCC\xBC\xFE.hex  \r\nX=1\r\n"},
                    WriteCase{"EmptyValue", "[LastPath]\r\nSrcFilename=\r\n",
                              "[LastPath]\r\nSrcFilename=\xB9\xCC\xBC\xFE.hex\r\n"},
                    WriteCase{"KeyWithoutEquals", "[LastPath]\r\nSrcFilename\r\n",
                              "[LastPath]\r\nSrcFilename=\xB9\xCC\xBC\xFE.hex\r\n"},
                    WriteCase{"AddedAfterTheSectionsLastLine", "[LastPath]\r\nX=1\r\n\r\n[MCUType]\r\nM=m8\r\n",
                              "[LastPath]\r\nX=1\r\nSrcFilename=\xB9\xCC\xBC\xFE.hex\r\n\r\n[MCUType]\r\nM=m8\r\n"},
                    WriteCase{"AddedToALastSectionWithoutNewline", "[LastPath]\nX=1",
                              "[LastPath]\nX=1\nSrcFilename=\xB9\xCC\xBC\xFE.hex\n"},
                    WriteCase{"SectionAddedAtTheEnd", "[MCUType]\r\nM=m8",
                              "[MCUType]\r\nM=m8\r\n[LastPath]\r\nSrcFilename=\xB9\xCC\xBC\xFE.hex\r\n"},
                    WriteCase{"FirstOfTwoSections", "[LastPath]\r\n[LastPath]\r\nSrcFilename=b\r\n",
                              "[LastPath]\r\nSrcFilename=\xB9\xCC\xBC\xFE.hex\r\n[LastPath]\r\nSrcFilename=b\r\n"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST(IniTextTest, EveryByteOutsideTheValueSurvivesAndOtherKeysReadTheSame) {
  // The last two bytes belong to no key. They need the constructor with a length, as a string made
  // from the bare literal would stop at its NUL.
  const std::string before = std::string("[Production]\r\nSerialNext=1001\r\nFuses=lfuse:0xE4\r\n") +
                             "[LastPath]\r\nSrcFilename=\xC4\xE3\xB5\xC4.hex\r\nSrcEEPROMFilename=e.eep\r\n" +
                             std::string("\0\xFF", 2);
  const std::string after = With(before, "Production", "SerialNext", "1002");
  EXPECT_EQ(after, std::string("[Production]\r\nSerialNext=1002\r\nFuses=lfuse:0xE4\r\n") +
                       "[LastPath]\r\nSrcFilename=\xC4\xE3\xB5\xC4.hex\r\nSrcEEPROMFilename=e.eep\r\n" +
                       std::string("\0\xFF", 2));
  EXPECT_EQ(Find(after, "LastPath", "SrcFilename"), "\xC4\xE3\xB5\xC4.hex");
  EXPECT_EQ(Find(after, "Production", "Fuses"), "lfuse:0xE4");
}

}  // namespace
