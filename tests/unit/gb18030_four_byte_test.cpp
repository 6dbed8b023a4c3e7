#include "base/gb18030_four_byte.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using mbcs::CodePointOfFourBytes;
using mbcs::FourBytesOf;

// Python's gb18030 codec, which the table was made from, gives these.
TEST(Gb18030FourByteTest, CharactersGbkHasNoBytesForGetTheStandardsFourBytes) {
  const struct {
    char32_t codePoint;
    const char* bytes;
  } kKnown[] = {
      {0x0080, "\x81\x30\x81\x30"},  {0x00A5, "\x81\x30\x84\x36"},   {0x0E01, "\x81\x32\xCE\x39"},
      {0xD55C, "\x83\x36\x84\x33"},  {0xFFFF, "\x84\x31\xA4\x39"},   {0x10000, "\x90\x30\x81\x30"},
      {0x1F600, "\x94\x39\xFC\x36"}, {0x10FFFF, "\xE3\x32\x9A\x35"},
  };
  for (const auto& known : kKnown) {
    EXPECT_EQ(FourBytesOf(known.codePoint), std::string(known.bytes)) << std::hex << known.codePoint;
    EXPECT_EQ(CodePointOfFourBytes(known.bytes, 0), known.codePoint) << std::hex << known.codePoint;
  }
}

TEST(Gb18030FourByteTest, NoFourBytesForAsciiTheTwoBytePartSurrogatesOrPastUnicode) {
  // 'A'; U+00A4 and U+4E00 (一) and U+E5E5 have two bytes; U+D800 is a surrogate.
  for (const char32_t codePoint : {0x41u, 0xA4u, 0x4E00u, 0xE5E5u, 0xD800u, 0xDFFFu, 0x110000u}) {
    EXPECT_EQ(FourBytesOf(codePoint), std::nullopt) << std::hex << codePoint;
  }
}

TEST(Gb18030FourByteTest, FormsWithoutACharacterAndOtherBytesGiveNone) {
  for (const char* bytes : {
           "\x84\x31\xA5\x30",  // just past the plane's last
           "\x8F\x39\xFE\x39",  // the gap before the other planes
           "\xE3\x32\x9A\x36",  // past U+10FFFF
           "\xFE\x39\xFE\x39",  // the last of the form
           "\x81\x30\x81",      // cut short
           "\x81\x40\x81\x30",  // a GBK character first
           "\x30\x81\x30\x81",
       }) {
    EXPECT_EQ(CodePointOfFourBytes(bytes, 0), std::nullopt) << bytes;
  }
  EXPECT_FALSE(mbcs::IsFourByteAt("\x81\x30\x81\x30", 1));
  EXPECT_FALSE(mbcs::IsFourByteAt("\x81\x30\x81\x30", 5));
  EXPECT_TRUE(mbcs::IsFourByteAt("ab\x81\x30\x81\x30", 2));
}

// Every code point that has four bytes comes back from them, and every
// sequence that stands for one is the one it gets: the table has no overlap
// and no hole inside a run.
TEST(Gb18030FourByteTest, EveryCodePointGoesAndComesBackAndEveryFormHasOneCharacter) {
  int withFourBytes = 0;
  for (char32_t codePoint = 0; codePoint <= 0x10FFFF; ++codePoint) {
    const std::optional<std::string> bytes = FourBytesOf(codePoint);
    if (!bytes) continue;
    ++withFourBytes;
    ASSERT_TRUE(mbcs::IsFourByteAt(*bytes, 0)) << std::hex << codePoint;
    ASSERT_EQ(CodePointOfFourBytes(*bytes, 0), codePoint) << std::hex << codePoint;
  }
  // 39420 in the Basic Multilingual Plane and the 1048576 of the other planes.
  EXPECT_EQ(withFourBytes, 39420 + 0x100000);
  int withCharacter = 0;
  std::string bytes(4, '\0');
  for (int a = 0x81; a <= 0xFE; ++a) {
    for (int b = 0x30; b <= 0x39; ++b) {
      for (int c = 0x81; c <= 0xFE; ++c) {
        for (int d = 0x30; d <= 0x39; ++d) {
          bytes = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)};
          const std::optional<char32_t> codePoint = CodePointOfFourBytes(bytes, 0);
          if (!codePoint) continue;
          ++withCharacter;
          ASSERT_EQ(FourBytesOf(*codePoint), bytes);
        }
      }
    }
  }
  EXPECT_EQ(withCharacter, withFourBytes);
}

}  // namespace
