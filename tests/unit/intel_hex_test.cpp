/*
 * Checks the writing of a sparse EEPROM image as Intel HEX text and the reading of such text back
 * into an image. Fixed texts and a round trip hold the writer to its line form. Tables of texts
 * hold the reader either to the image it must give or to the reason and line of the error. Most of
 * their records come from a helper that adds a right checksum, so a case reaches the check it is
 * meant for.
 */
#include "production/intel_hex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using production::EepromImage;
using production::HexError;
using production::ReadIntelHex;
using production::WriteIntelHex;

// A record with its checksum, built the long way round, independent of the writer.
std::string Record(unsigned type, unsigned offset, const std::vector<unsigned>& data) {
  // The order within a record is count, address high byte, address low byte, type, data. Each
  // number must fit two hex digits, so the offset may be at most 0xFFFF and the data at most 255
  // values.
  std::vector<unsigned> bytes = {static_cast<unsigned>(data.size()), offset >> 8, offset & 0xFF, type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (unsigned b : bytes) sum += b;
  // The checksum brings the sum of all bytes to 0 modulo 256. For 0x41 at 0x0010 the sum is
  // 01+00+10+00+41 = 0x52, which gives AE. The outer modulo turns 256 into 0 when the sum is
  // already a multiple of 256.
  bytes.push_back((256 - sum % 256) % 256);
  std::string text = ":";
  char hex[3];
  for (unsigned b : bytes) {
    std::snprintf(hex, sizeof hex, "%02X", b);
    text += hex;
  }
  return text + "\n";
}

const std::string kEnd = ":00000001FF\n";

EepromImage Bytes(std::uint16_t from, const std::string& text) {
  EepromImage image;
  // The cast wraps from 0xFFFF to 0, so the text must end within the address space or its tail
  // lands at the bottom.
  for (std::size_t i = 0; i < text.size(); ++i) image[static_cast<std::uint16_t>(from + i)] = text[i];
  return image;
}

EepromImage ReadOk(const std::string& text) {
  const auto read = ReadIntelHex(text);
  // The message is built only when the expectation fails, that is when there is an error, so
  // read.error is not dereferenced while empty.
  EXPECT_FALSE(read.error) << text << "\n"
                           << production::HexErrorName(read.error->reason) << " in line " << read.error->line;
  return read.image;
}

// The demo's EEPROM image as avr-objcopy writes it (binutils' objcopy -I binary -O ihex gives the same
// lines), with CR LF.
TEST(IntelHexTest, WritesTheLinesObjcopyWrites) {
  EepromImage image = Bytes(0, "Hello, Burnlark.");
  // The text is exactly 16 bytes and fills the first record, so these two start the second at
  // 0x0010.
  image[0x10] = 0x00;
  image[0x11] = 0xFA;
  EXPECT_EQ(WriteIntelHex(image),
            ":1000000048656C6C6F2C204275726E6C61726B2E41\r\n"
            ":0200100000FAF4\r\n"
            ":00000001FF\r\n");
}

TEST(IntelHexTest, ReadsObjcopyOutputWithAStartAddress) {
  // objcopy -I binary -O ihex --change-addresses 0x1234 on 40 'A's: unaligned records and a type 03.
  const std::string text =
      ":10123400414141414141414141414141414141419A\n"
      ":10124400414141414141414141414141414141418A\n"
      ":0812540041414141414141418A\n"
      ":0400000300001234B3\n"
      ":00000001FF\n";
  // The data records hold 16, 16 and 8 bytes on from 0x1234. The type 03 record must add none, and
  // records that cross a 16-byte row are read although the writer makes none.
  EXPECT_EQ(ReadOk(text), Bytes(0x1234, std::string(40, 'A')));
}

TEST(IntelHexTest, RoundTripKeepsGapsAndTheEdgesOfTheSpace) {
  EepromImage image;
  // A stored zero must come back as a byte of the image, not as a gap.
  image[0x0000] = 0x00;
  for (unsigned a = 0x0F; a <= 0x11; ++a) image[a] = static_cast<std::uint8_t>(a);        // across a boundary
  for (unsigned a = 0x20; a < 0x40; ++a) image[a] = static_cast<std::uint8_t>(0xFF - a);  // two full records
  for (unsigned a = 0x1235; a < 0x1260; ++a) image[a] = static_cast<std::uint8_t>(a * 7);
  // The counter is wider than 16 bits, since a 16-bit one would wrap after 0xFFFF and the loop
  // would never end.
  for (unsigned a = 0xFFF8; a <= 0xFFFF; ++a) image[a] = 0xA5;
  const std::string text = WriteIntelHex(image);
  EXPECT_EQ(ReadOk(text), image);

  // Every line a record of CR LF; data records hold 1 to 16 bytes and stay within one 16-byte row.
  std::size_t start = 0, records = 0;
  std::string last;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    // This has to stop the test: with npos, end + 2 wraps to 1 and the loop would start over
    // without end.
    ASSERT_NE(end, std::string::npos) << "a line without CR LF at " << start;
    last = text.substr(start, end - start);
    start = end + 2;
    ++records;
    ASSERT_EQ(last[0], ':');
    EXPECT_EQ(last.find_first_not_of("0123456789ABCDEF", 1), std::string::npos) << last;
    // After the colon come two digits of count, four of address and two of type, so the type is at
    // 7. The end record has a count of 0 and would fail the checks below.
    if (last.substr(7, 2) != "00") continue;
    const unsigned count = std::stoul(last.substr(1, 2), nullptr, 16);
    const unsigned address = std::stoul(last.substr(3, 4), nullptr, 16);
    EXPECT_GE(count, 1u);
    EXPECT_LE(count, 16u);
    EXPECT_EQ(address / 16, (address + count - 1) / 16) << last;
  }
  EXPECT_EQ(last, ":00000001FF");
  // 0x00 | 0x0F | 0x10-0x11 | 0x20 | 0x30 | 0x1235 | 0x1240 | 0x1250 | 0xFFF8, and the end.
  EXPECT_EQ(records, 10u);
}

// The end record is written even without data, because the reader answers a text that lacks one
// with NoEnd.
TEST(IntelHexTest, AnEmptyImageIsOnlyTheEnd) { EXPECT_EQ(WriteIntelHex({}), ":00000001FF\r\n"); }

TEST(IntelHexTest, AddressRecordsMoveTheBase) {
  struct Case {
    const char* name;
    std::string text;
    EepromImage image;
  };
  // A type 02 value counts in steps of 16: 0x0100 * 16 + 0x0010 = 0x1010, and 0x0FFF * 16 + 0x000F
  // = 0xFFFF is the highest address. A type 04 record sets a new base instead of adding to the old
  // one. A base outside the space is no error until data follows it.
  const Case cases[] = {
      {"segment", Record(2, 0, {0x01, 0x00}) + Record(0, 0x0010, {'x'}) + kEnd, Bytes(0x1010, "x")},
      {"segment to the top", Record(2, 0, {0x0F, 0xFF}) + Record(0, 0x000F, {'x'}) + kEnd, Bytes(0xFFFF, "x")},
      {"linear 0", Record(4, 0, {0x00, 0x00}) + Record(0, 0xFFFE, {'x', 'y'}) + kEnd, Bytes(0xFFFE, "xy")},
      {"linear replaces segment",
       Record(2, 0, {0x01, 0x00}) + Record(4, 0, {0x00, 0x00}) + Record(0, 0x0010, {'x'}) + kEnd, Bytes(0x10, "x")},
      {"base without data beyond", Record(0, 0x0005, {'a'}) + Record(4, 0, {0x00, 0x01}) + kEnd, Bytes(5, "a")},
      {"start linear passed over", Record(5, 0, {0, 0, 0x12, 0x34}) + Record(0, 0, {'a'}) + kEnd, Bytes(0, "a")},
      {"empty data record", Record(0, 0x0100, {}) + kEnd, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadOk(c.text), c.image) << c.name;
}

TEST(IntelHexTest, AcceptsTheWaysEditorsSaveAFile) {
  const EepromImage ab = Bytes(0x20, "AB");
  struct Case {
    const char* name;
    std::string text;
  };
  // A repeated byte is accepted as long as its value is the same. Blanks may follow a record but
  // not come before it, and a byte-order mark counts only at the very start.
  const Case cases[] = {
      {"LF", ":0200200041425B\n:00000001FF\n"},
      {"CR LF", ":0200200041425B\r\n:00000001FF\r\n"},
      {"no line end at the end", ":0200200041425B\n:00000001FF"},
      {"lower case", ":0200200041425b\n:00000001ff\n"},
      {"blank lines and trailing blanks", "\n:0200200041425B  \t\r\n\r\n:00000001FF \n\n"},
      {"byte-order mark", "\xEF\xBB\xBF:0200200041425B\r\n:00000001FF\r\n"},
      {"the same bytes twice", ":0200200041425B\n:01002100429C\n:0200200041425B\n:00000001FF\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadOk(c.text), ab) << c.name;
}

TEST(IntelHexTest, NamesEachFaultAndItsLine) {
  const std::string data = Record(0, 0x0010, {0x41});  // :01001000 41 AE
  struct Case {
    const char* name;
    std::string text;
    HexError reason;
    std::size_t line;
  };
  // Where a line has two faults, the table fixes which is told: the checksum case also puts FF
  // where 41 stood, yet BadChecksum comes before ConflictingData. Conflicts go by the final
  // address: three bytes from 0x000F put 2 on 0x0010, and segment 0x0001 with offset 0 reaches the
  // same 0x0010. Likewise 0x0FFF * 16 + 0x0010 = 0x10000 is one past the end.
  const Case cases[] = {
      {"text", data + "hello\n" + kEnd, HexError::NotARecord, 2},
      {"leading blank", " " + data + kEnd, HexError::NotARecord, 1},
      {"byte-order mark not at the start", data + "\xEF\xBB\xBF" + kEnd, HexError::NotARecord, 2},
      {"not hex", ":01001000G1AE\n" + kEnd, HexError::BadDigit, 1},
      {"odd digits", ":01001000410AE\n" + kEnd, HexError::BadDigit, 1},
      {"blank inside", ":0100 100041AE\n" + kEnd, HexError::BadDigit, 1},
      {"lone CR inside", ":01001000\r41AE\n" + kEnd, HexError::BadDigit, 1},
      {"colon only", data + ":\n" + kEnd, HexError::WrongLength, 2},
      {"too short", ":0000\n" + kEnd, HexError::WrongLength, 1},
      {"count too big", ":02001000419D\n" + kEnd, HexError::WrongLength, 1},
      {"count too small", ":0000100041AF\n" + kEnd, HexError::WrongLength, 1},
      {"checksum", data + data + ":01001000FFFF\n" + kEnd, HexError::BadChecksum, 3},
      {"type 06", Record(6, 0, {}) + kEnd, HexError::UnknownRecordType, 1},
      {"type FF", Record(0xFF, 0, {}) + kEnd, HexError::UnknownRecordType, 1},
      {"end with data", data + Record(1, 0, {0}), HexError::BadRecord, 2},
      {"segment of one byte", Record(2, 0, {1}) + kEnd, HexError::BadRecord, 1},
      {"linear of three bytes", Record(4, 0, {0, 0, 0}) + kEnd, HexError::BadRecord, 1},
      {"start address of two bytes", Record(3, 0, {0, 0}) + kEnd, HexError::BadRecord, 1},
      {"past 0xFFFF in one record", Record(0, 0xFFFF, {1, 2}) + kEnd, HexError::OutsideEeprom, 1},
      {"past 0xFFFF by segment", Record(2, 0, {0x0F, 0xFF}) + Record(0, 0x0010, {1}) + kEnd, HexError::OutsideEeprom,
       2},
      {"past 0xFFFF by linear", data + Record(4, 0, {0x00, 0x81}) + Record(0, 0, {1}) + kEnd, HexError::OutsideEeprom,
       3},
      {"the ELF's EEPROM address", Record(4, 0, {0x00, 0x81}) + Record(0, 0, {1}) + kEnd, HexError::OutsideEeprom, 2},
      {"another value for a byte", data + Record(0, 0x000F, {1, 2, 3}) + kEnd, HexError::ConflictingData, 2},
      {"another value through a base", data + Record(2, 0, {0, 1}) + Record(0, 0, {0x42}) + kEnd,
       HexError::ConflictingData, 3},
      {"record after the end", "\r\n" + kEnd + "\r\n" + data, HexError::AfterEnd, 4},
      {"text after the end", kEnd + "x\n", HexError::AfterEnd, 2},
      {"no end", data + data, HexError::NoEnd, 2},
      {"empty", "", HexError::NoEnd, 1},
      {"only blank lines", "\n\n", HexError::NoEnd, 2},
  };
  for (const Case& c : cases) {
    const auto read = ReadIntelHex(c.text);
    // Must end the test when there is no error, as the lines below dereference it.
    ASSERT_TRUE(read.error) << c.name;
    EXPECT_EQ(read.error->reason, c.reason)
        << c.name << ": " << production::HexErrorName(read.error->reason) << " instead";
    EXPECT_EQ(read.error->line, c.line) << c.name;
    // An error leaves no partial image, even when good records came before the bad line.
    EXPECT_TRUE(read.image.empty()) << c.name;
  }
}

}  // namespace
