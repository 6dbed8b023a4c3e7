/*
 * Checks how names typed for USBasps are kept in the text of an INI file, under a key made from
 * the serial number. CleanUsbaspName trims a typed name and decides whether it is fit,
 * WithUsbaspName returns a changed copy of the text, and FindUsbaspName reads a name back. The
 * same limits hold in both directions, so an unfit name already in the text reads as no name. The
 * tests work on strings alone, so no file is touched.
 */
#include "settings/usbasp_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "settings/ini_text.h"

namespace {

using settings::CleanUsbaspName;
using settings::FindUsbaspName;
using settings::UsbaspNameKey;
using settings::WithUsbaspName;

// "左边" and "中" in code page 936.
const std::string kLeft = "\xD7\xF3\xB1\xDF";
const std::string kMiddle = "\xD6\xD0";

// The key is "Name." and two upper-case hex digits per byte, which keeps '=', ']', blanks and NUL
// out of the INI text. "ab" gives 6162 and "AB" gives 4142, so they differ in digits and not only
// in case.
TEST(UsbaspNamesTest, KeyHoldsAnySerialAsHex) {
  EXPECT_EQ(UsbaspNameKey("0001"), "Name.30303031");
  // The explicit length keeps the NUL and the byte after it; without it the string would end at
  // "]".
  EXPECT_EQ(UsbaspNameKey(std::string("a =]\0\xFF", 6)), "Name.61203D5D00FF");
  // Without a serial number there is no key, so no name can be stored or found.
  EXPECT_EQ(UsbaspNameKey(""), "");
  // The INI reader compares keys without case: "ab" and "AB" must not share one.
  EXPECT_NE(UsbaspNameKey("ab"), UsbaspNameKey("AB"));
}

// The limit is 16 characters, not bytes: eight double-byte characters and eight letters make 24
// bytes and fit, 17 letters do not.
TEST(UsbaspNamesTest, FitNames) {
  struct Case {
    std::string typed;
    std::optional<std::string> kept;
  };
  // A semicolon or quotes would not survive the INI reader, which cuts a comment off and drops a
  // pair of quotes, so such names are refused when typed.
  const Case cases[] = {
      {"  " + kLeft + "\t", kLeft},
      {"A1 " + kMiddle, "A1 " + kMiddle},
      {std::string(16, 'x'), std::string(16, 'x')},
      {kMiddle + kMiddle + kMiddle + kMiddle + kMiddle + kMiddle + kMiddle + kMiddle + std::string(8, 'x'),
       kMiddle + kMiddle + kMiddle + kMiddle + kMiddle + kMiddle + kMiddle + kMiddle + std::string(8, 'x')},
      {std::string(17, 'x'), std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"a;b", std::nullopt},
      {"\"a\"", std::nullopt},
      {"'a'", std::nullopt},
      {"a\r\nb", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      {"a\x7F", std::nullopt},
      {"\xD6", std::nullopt},              // half a character
      {"\xD6\x30\x81\x30", std::nullopt},  // GB18030's four bytes are no GBK name
      {"\x80", std::nullopt},
      {"\xFF", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(CleanUsbaspName(c.typed), c.kept);
  }
}

TEST(UsbaspNamesTest, ReadFromConfigIni) {
  const std::string ini =
      "[LastPath]\r\nSrcFilename=a.hex\r\n"
      "[USBasp]\r\n"
      "Name.30303031=" +
      kLeft +
      "   ; the left one\r\n"
      "name.30303032 = \"B2\"\r\n"  // a pair of quotes the reader drops
      "Name.30303033=" +
      std::string(17, 'x') +
      "\r\n"
      "Name.30303034=\xD6\r\n"
      "Name.30303035=\r\n"
      "[Production]\r\nEnabled=1\r\n";
  struct Case {
    std::string serial;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"0001", kLeft},        {"0002", "B2"},         {"0003", std::nullopt}, {"0004", std::nullopt},
      {"0005", std::nullopt}, {"0006", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    EXPECT_EQ(FindUsbaspName(ini, c.serial), c.name);
  }
  EXPECT_EQ(FindUsbaspName("", "0001"), std::nullopt);
  // The lead byte D6 takes the '[' as its second byte, so the line opens no section and the name
  // below it belongs to none.
  EXPECT_EQ(FindUsbaspName("\xD6[USBasp\nName.30303031=x", "0001"), std::nullopt);
}

TEST(UsbaspNamesTest, WrittenNamesComeBackAndTheRestStays) {
  const std::string ini = "[MCUType]\r\nLastMCUType=m8\r\n";
  const std::string serials[] = {"0001", "a b=c]", std::string("\0\xFF", 2), "AB", "ab"};
  std::string text = ini;
  // Each round works on the text the last one returned, so the later names must not disturb the
  // earlier ones. The blanks around the name have to be gone when it is read back.
  for (std::size_t i = 0; i < std::size(serials); ++i) {
    text = WithUsbaspName(text, serials[i], " " + kMiddle + std::to_string(i) + " ");
  }
  for (std::size_t i = 0; i < std::size(serials); ++i) {
    EXPECT_EQ(FindUsbaspName(text, serials[i]), kMiddle + std::to_string(i)) << i;
  }
  EXPECT_EQ(settings::FindIniValue(text, "MCUType", "LastMCUType", mbcs::IsLeadByteCp936), "m8");
  // The old text has to remain, byte for byte, as the beginning of the new one.
  EXPECT_EQ(text.compare(0, ini.size(), ini), 0);

  // An unfit name changes nothing; an empty one forgets the name and nothing else.
  EXPECT_EQ(WithUsbaspName(text, "0001", std::string(17, 'x')), text);
  EXPECT_EQ(WithUsbaspName(text, "0001", "a;b"), text);
  EXPECT_EQ(WithUsbaspName(text, "", "x"), text);
  const std::string forgot = WithUsbaspName(text, "0001", "  ");
  EXPECT_EQ(FindUsbaspName(forgot, "0001"), std::nullopt);
  EXPECT_EQ(FindUsbaspName(forgot, "AB"), kMiddle + "3");
}

}  // namespace
