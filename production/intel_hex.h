// Intel HEX for EEPROM images: read a user's file into bytes by address, and
// write bytes back as a file avrdude reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace production {

// The bytes a file gives, by EEPROM address; an address with no entry was not given.
using EepromImage = std::map<std::uint16_t, std::uint8_t>;

enum class HexError {
  NotARecord,         // a line that is neither blank nor starts with ':'
  BadDigit,           // not hex digits after ':', or an odd number of them
  WrongLength,        // the record's byte count disagrees with its length
  BadChecksum,        //
  UnknownRecordType,  // a type other than 00 to 05
  BadRecord,          // an end record with data, an address record of the wrong size
  OutsideEeprom,      // a byte beyond 0xFFFF, after extended addressing
  ConflictingData,    // a byte given again with another value
  AfterEnd,           // a record after the end record
  NoEnd,              // no end record: the file may have been cut short
};

struct HexReadError {
  HexError reason;
  std::size_t line;  // 1-based; for NoEnd the last line (1 for an empty text)
};

struct HexReadResult {
  EepromImage image;                  // what was read; empty on an error
  std::optional<HexReadError> error;  // the first fault, in line order
};

// Reads records 00 (data), 01 (end), 02 (segment base) and 04 (linear base);
// 03 and 05 (a start address, which means nothing to an EEPROM) are checked
// and passed over. Lines end in LF or CR LF; blank lines, blanks at a line's
// end and a UTF-8 byte-order mark at the start are allowed. The same byte
// given twice with the same value is accepted; with another value it is
// ConflictingData on the second line.
HexReadResult ReadIntelHex(std::string_view text);

// Data records of at most 16 bytes that never cross a 16-byte boundary,
// uppercase hex, CR LF lines, then ":00000001FF". An empty image gives only the end.
std::string WriteIntelHex(const EepromImage& image);

// "bad checksum" and the like, for logs and tests; the program shows its own words.
const char* HexErrorName(HexError error);

}  // namespace production
