/*
 * Checks how a serial number becomes bytes in an EEPROM image. A format name is parsed into an
 * encoding and a width, the serial is laid out in that format, and PlaceSerial puts the bytes into
 * an image that may already hold the user's data. The tables sit on the limits of each step:
 * widths, largest serials and the end of the address space. A refused placement must leave the
 * image as it was.
 */
#include "production/serial_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using production::EepromImage;
using production::SerialEncoding;
using production::SerialFormat;
using production::SerialPlacement;

// The width counts bytes for LE and BE and digits for DEC. These helpers check nothing, so the
// tables can also build formats that do not exist, such as LE(0) and DEC(11).
constexpr SerialFormat LE(unsigned width) { return {SerialEncoding::LowByteFirst, width}; }
constexpr SerialFormat BE(unsigned width) { return {SerialEncoding::HighByteFirst, width}; }
constexpr SerialFormat DEC(unsigned width) { return {SerialEncoding::Decimal, width}; }

TEST(SerialFormatTest, ReadsTheFormatNames) {
  struct Case {
    const char* text;
    std::optional<SerialFormat> format;
  };
  // Letters may be in either case, but the width must be plain digits without a sign, leading zero
  // or trailing space, from 1 to 4 for LE and BE and 1 to 10 for DEC. The last entry has twenty
  // nines, more than 64 bits can hold, and must be refused rather than wrap round to some valid
  // width.
  const Case cases[] = {
      {"LE1", LE(1)},         {"LE4", LE(4)},          {"BE1", BE(1)},
      {"BE4", BE(4)},         {"DEC1", DEC(1)},        {"DEC10", DEC(10)},
      {"le2", LE(2)},         {"Dec6", DEC(6)},        {"bE3", BE(3)},
      {"LE0", std::nullopt},  {"LE5", std::nullopt},   {"BE8", std::nullopt},
      {"DEC0", std::nullopt}, {"DEC11", std::nullopt}, {"LE02", std::nullopt},
      {"LE", std::nullopt},   {"DEC", std::nullopt},   {"", std::nullopt},
      {"LE2 ", std::nullopt}, {"LE+2", std::nullopt},  {"LE-1", std::nullopt},
      {"XE2", std::nullopt},  {"LEB2", std::nullopt},  {"DEC99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(production::ParseSerialFormat(c.text), c.format) << c.text;
}

TEST(SerialFormatTest, EveryFormatReadsBackFromItsText) {
  std::vector<SerialFormat> formats;
  // Four widths in two byte orders and ten decimal widths give 18 formats, which are all that the
  // parser accepts.
  for (unsigned w = 1; w <= 4; ++w) formats.insert(formats.end(), {LE(w), BE(w)});
  for (unsigned w = 1; w <= 10; ++w) formats.push_back(DEC(w));
  for (const SerialFormat& f : formats) {
    const std::string text = production::SerialFormatText(f);
    EXPECT_EQ(production::ParseSerialFormat(text), f) << text;
  }
  // The round trip would pass with any spelling both functions agree on, so two texts are pinned
  // exactly, capitals included.
  EXPECT_EQ(production::SerialFormatText(DEC(10)), "DEC10");
  EXPECT_EQ(production::SerialFormatText(BE(3)), "BE3");
}

TEST(SerialEncodingTest, LaysOutEachFormatAndRefusesWhatDoesNotFit) {
  using Bytes = std::vector<std::uint8_t>;
  struct Case {
    SerialFormat format;
    std::uint64_t serial;
    std::optional<Bytes> bytes;
  };
  // Decimal serials are stored as character codes, so "0" is the byte 0x30, and no terminating
  // zero is added.
  const auto ascii = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  // Most formats are tried at their largest serial and one above it: 255 and 256 for one byte,
  // 9999 and 10000 for four digits. 1000 is 0x03E8, so LE2 gives E8 03 and BE2 gives 03 E8.
  // Decimal serials are padded with zeros to the full width, 42 in DEC4 being "0042". What does
  // not fit gives no bytes, never a shortened serial.
  const Case cases[] = {
      {LE(1), 0, Bytes{0x00}},
      {LE(1), 255, Bytes{0xFF}},
      {LE(1), 256, std::nullopt},
      {BE(1), 200, Bytes{0xC8}},
      {LE(2), 1000, Bytes{0xE8, 0x03}},
      {BE(2), 1000, Bytes{0x03, 0xE8}},
      {LE(2), 65535, Bytes{0xFF, 0xFF}},
      {BE(2), 65536, std::nullopt},
      {LE(3), 0x123456, Bytes{0x56, 0x34, 0x12}},
      {BE(3), 0x123456, Bytes{0x12, 0x34, 0x56}},
      {LE(3), 0x1000000, std::nullopt},
      {LE(4), 0x12345678, Bytes{0x78, 0x56, 0x34, 0x12}},
      {BE(4), 0x12345678, Bytes{0x12, 0x34, 0x56, 0x78}},
      {BE(4), 0xFFFFFFFF, Bytes{0xFF, 0xFF, 0xFF, 0xFF}},
      {LE(4), 0x100000000, std::nullopt},
      {DEC(1), 0, ascii("0")},
      {DEC(1), 9, ascii("9")},
      {DEC(1), 10, std::nullopt},
      {DEC(4), 42, ascii("0042")},
      {DEC(4), 9999, ascii("9999")},
      {DEC(4), 10000, std::nullopt},
      {DEC(6), 1000, ascii("001000")},
      {DEC(10), 9999999999, ascii("9999999999")},
      {DEC(10), 10000000000, std::nullopt},
      {DEC(10), UINT64_MAX, std::nullopt},
      {LE(0), 0, std::nullopt},  // no such format
      {DEC(11), 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(production::EncodeSerial(c.serial, c.format), c.bytes)
        << production::SerialFormatText(c.format) << " " << c.serial;
  }
  // Three bytes hold up to 2^24 - 1, or 0xFFFFFF. Ten digits are the widest format, and their
  // limit is also the general one.
  EXPECT_EQ(production::MaxSerialOf(LE(3)), 0xFFFFFFu);
  EXPECT_EQ(production::MaxSerialOf(DEC(10)), production::kMaxSerial);
}

// The demo's EEPROM table: "Hello, Burnlark." and 00 FA at 0x10.
EepromImage DemoImage() {
  EepromImage image;
  const std::string text = "Hello, Burnlark.";
  // The text has 16 characters and fills 0x00 to 0x0F, so the two bytes at 0x10 follow without a
  // gap. Free space starts at 0x12.
  for (std::size_t i = 0; i < text.size(); ++i) image[static_cast<std::uint16_t>(i)] = text[i];
  image[0x10] = 0x00;
  image[0x11] = 0xFA;
  return image;
}

TEST(PlaceSerialTest, GoesWhereTheImageHoldsNothingOrErasedBytesAndKeepsTheRest) {
  // Past the user's bytes the serial adds its own, and only those.
  EepromImage image = DemoImage();
  ASSERT_EQ(production::PlaceSerial(image, 0x40, 1000, DEC(6)), SerialPlacement::Placed);
  EepromImage expected = DemoImage();
  // Only the six digits are copied; the literal's terminating zero must not turn up in the image.
  for (unsigned i = 0; i < 6; ++i) expected[0x40 + i] = "001000"[i];
  EXPECT_EQ(image, expected);

  // Bytes the image gives as erased are free.
  image = DemoImage();
  // These addresses are present in the image, unlike 0x40 above, but hold 0xFF, the value of
  // erased EEPROM.
  image[0x20] = image[0x21] = 0xFF;
  expected = image;
  ASSERT_EQ(production::PlaceSerial(image, 0x20, 1000, BE(2)), SerialPlacement::Placed);
  expected[0x20] = 0x03;
  expected[0x21] = 0xE8;
  EXPECT_EQ(image, expected);
}

// The demo's blink period at 0x10 must not become a serial: the guide's own
// example (0x10, LE2) on the demo's image is refused, as is any overlap.
TEST(PlaceSerialTest, NeverOverwritesTheUsersData) {
  // Two bytes from 0x10 cover both data bytes, and from 0x0E the end of the text. From 0x11 only
  // the first byte overlaps, as 0x12 is free, and one is enough for a refusal. The 0x00 stored at
  // 0x10 counts as data; only 0xFF is free.
  for (const std::uint32_t address : {0x10u, 0x0Eu, 0x11u, 0x00u}) {
    EepromImage image = DemoImage();
    EXPECT_EQ(production::PlaceSerial(image, address, 1000, LE(2)), SerialPlacement::OverUserData) << address;
    EXPECT_EQ(image, DemoImage()) << address;
  }
}

TEST(PlaceSerialTest, WithoutAnEepromFileTheImageIsTheSerialAlone) {
  EepromImage image;
  ASSERT_EQ(production::PlaceSerial(image, 0x10, 1001, LE(2)), SerialPlacement::Placed);
  // The record reads as 02 bytes at 0010, type 00, data E9 03, which is 1001 low byte first. The
  // bytes sum to 0xFE, so the checksum is 02. No other address appears, so the image was not
  // filled up with padding.
  EXPECT_EQ(production::WriteIntelHex(image), ":02001000E90302\r\n:00000001FF\r\n");
}

TEST(PlaceSerialTest, StaysInsideTheEepromSpaceAndLeavesTheImageAloneOnRefusal) {
  struct Case {
    std::uint32_t address;
    std::uint64_t serial;
    SerialFormat format;
    SerialPlacement placement;
  };
  // The last byte must lie at or below 0xFFFF: ten digits from 0xFFF6 end exactly there, and from
  // 0xFFF7 they run one over. From 0xFFFFFFFF a 32-bit sum of address and width would wrap to 3
  // and look valid. The last two entries point at the user's data as well, yet the answer is
  // DoesNotFit, so the size of the serial is judged before the overlap.
  const Case cases[] = {
      {0xFFFE, 1, LE(2), SerialPlacement::Placed},
      {0xFFFF, 1, LE(1), SerialPlacement::Placed},
      {0xFFF6, 1, DEC(10), SerialPlacement::Placed},
      {0xFFFF, 1, LE(2), SerialPlacement::OutsideEeprom},
      {0xFFF7, 1, DEC(10), SerialPlacement::OutsideEeprom},
      {0x10000, 1, LE(1), SerialPlacement::OutsideEeprom},
      {0xFFFFFFFF, 1, LE(4), SerialPlacement::OutsideEeprom},
      {0x10, 256, LE(1), SerialPlacement::DoesNotFit},
      {0x10, 100000, DEC(5), SerialPlacement::DoesNotFit},
  };
  for (const Case& c : cases) {
    EepromImage image = DemoImage();
    EXPECT_EQ(production::PlaceSerial(image, c.address, c.serial, c.format), c.placement) << c.address;
    // A successful placement changes the image, so only refusals are compared with the untouched
    // one.
    if (c.placement != SerialPlacement::Placed) {
      EXPECT_EQ(image, DemoImage()) << c.address;
    }
  }
}

}  // namespace
