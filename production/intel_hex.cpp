/*
 * Converts between Intel HEX text and a sparse map of bytes by address. Reading goes line by line:
 * each line is trimmed, decoded and checked on its own, then applied to state kept across lines,
 * which is the current base address and whether the end record has come. The first fault empties
 * the image and stops the read, so a caller gets a complete image or an error. Writing walks the
 * map in address order, gathers adjoining bytes into runs and emits one record per run before the
 * end record.
 */
#include "production/intel_hex.h"

#include <vector>

#include "base/number_text.h"

namespace production {

namespace {

constexpr std::uint64_t kEepromEnd = 0x10000;  // one past the last address

enum RecordType : std::uint8_t {
  kData = 0,
  kEnd = 1,
  kSegmentBase = 2,
  kStartSegment = 3,
  kLinearBase = 4,
  kStartLinear = 5
};

// Gives -1 for a character that is no hex digit, which the caller must test before combining two
// digits into a byte.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view TrimRightBlanks(std::string_view line) {
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  return line;
}

struct Record {
  std::uint8_t type = 0;
  std::uint16_t offset = 0;
  std::vector<std::uint8_t> data;
};

// The digits after ':' into `record`, checked as far as one line can be: the fault, if any.
std::optional<HexError> DecodeRecord(std::string_view digits, Record& record) {
  // Must come before the loop, which reads digits in pairs: with an odd count, digits[i + 1] would
  // run past the end.
  if (digits.size() % 2 != 0) return HexError::BadDigit;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int high = HexValue(digits[i]);
    const int low = HexValue(digits[i + 1]);
    if (high < 0 || low < 0) return HexError::BadDigit;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  // Count, address (2), type, data, checksum.
  if (bytes.size() < 5 || bytes.size() != 5u + bytes[0]) return HexError::WrongLength;
  // The checksum byte is part of the sum, so a good record adds up to a multiple of 256: for
  // ":00000001FF", 0x01 + 0xFF = 0x100.
  unsigned sum = 0;
  for (std::uint8_t b : bytes) sum += b;
  if (sum % 256 != 0) return HexError::BadChecksum;
  record.type = bytes[3];
  record.offset = static_cast<std::uint16_t>(bytes[1] << 8 | bytes[2]);
  // Leaves out the four header bytes and the checksum. The caller reuses one Record for every
  // line, so this must replace the old data, not add to it.
  record.data.assign(bytes.begin() + 4, bytes.end() - 1);
  const std::size_t size = record.data.size();
  switch (record.type) {
    case kData:
      return std::nullopt;
    case kEnd:
      return size == 0 ? std::nullopt : std::optional<HexError>(HexError::BadRecord);
    case kSegmentBase:
    case kLinearBase:
      return size == 2 ? std::nullopt : std::optional<HexError>(HexError::BadRecord);
    case kStartSegment:
    case kStartLinear:
      return size == 4 ? std::nullopt : std::optional<HexError>(HexError::BadRecord);
    default:
      return HexError::UnknownRecordType;
  }
}

void AppendHexByte(std::string& out, unsigned value) { out += numtext::Hex(value & 0xFF, 2); }

void AppendDataRecord(std::string& out, std::uint16_t address, const std::vector<std::uint8_t>& data) {
  // Starts with the count and both address bytes; the type is 00 and adds nothing.
  unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF);
  out += ':';
  AppendHexByte(out, static_cast<unsigned>(data.size()));
  out += numtext::Hex(address, 4);
  out += "00";
  for (std::uint8_t b : data) {
    AppendHexByte(out, b);
    sum += b;
  }
  // The two's complement of the sum's low byte. A sum of 0x1F0 gives 0x10; a low byte of 0 gives
  // 0x100, which AppendHexByte masks to 00.
  AppendHexByte(out, 0x100 - (sum & 0xFF));
  out += "\r\n";
}

}  // namespace

HexReadResult ReadIntelHex(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());

  HexReadResult result;
  const auto fail = [&result](HexError reason, std::size_t line) {
    result.image.clear();
    result.error = HexReadError{reason, line};
    return result;
  };

  std::uint64_t base = 0;
  bool ended = false;
  std::size_t lineNumber = 0;
  Record record;
  // No step here: the body moves `start` past the newline before any `continue`, so blank lines
  // cannot stall the loop.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t newline = text.find('\n', start);
    const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
    const std::string_view line = TrimRightBlanks(text.substr(start, end - start));
    start = newline == std::string_view::npos ? text.size() : newline + 1;
    ++lineNumber;

    if (line.empty()) continue;
    // Tested after the blank-line check, so blank lines may follow the end record but nothing else
    // may.
    if (ended) return fail(HexError::AfterEnd, lineNumber);
    if (line[0] != ':') return fail(HexError::NotARecord, lineNumber);
    if (const auto error = DecodeRecord(line.substr(1), record)) return fail(*error, lineNumber);

    // Only the base records use this, and DecodeRecord has made sure that they carry exactly two
    // bytes, high byte first.
    const std::uint64_t value = record.data.size() >= 2 ? (record.data[0] << 8 | record.data[1]) : 0;
    switch (record.type) {
      case kData:
        for (std::size_t i = 0; i < record.data.size(); ++i) {
          // Summed in 64 bits so that a high linear base cannot wrap back into range. A base that
          // is too high is no fault until a data byte uses it.
          const std::uint64_t address = base + record.offset + i;
          if (address >= kEepromEnd) return fail(HexError::OutsideEeprom, lineNumber);
          // emplace leaves an existing byte as it is, so `at` shows the earlier value to compare
          // with.
          const auto [at, added] = result.image.emplace(static_cast<std::uint16_t>(address), record.data[i]);
          if (!added && at->second != record.data[i]) return fail(HexError::ConflictingData, lineNumber);
        }
        break;
      case kEnd:
        ended = true;
        break;
      case kSegmentBase:
        // A segment counts in 16-byte steps: 0x0100 gives base 0x1000. Either kind of base record
        // replaces the base set before it.
        base = value << 4;
        break;
      case kLinearBase:
        base = value << 16;
        break;
      default:  // a start address
        break;
    }
  }
  if (!ended) return fail(HexError::NoEnd, lineNumber == 0 ? 1 : lineNumber);
  return result;
}

std::string WriteIntelHex(const EepromImage& image) {
  std::string out;
  std::vector<std::uint8_t> run;
  std::uint16_t runStart = 0;
  for (const auto& [address, byte] : image) {
    // A run ends at a gap or at a 16-byte boundary: bytes at 0x000E, 0x000F and 0x0010 become a
    // record of two and a record of one. This relies on the map's ascending order.
    const bool continues = !run.empty() && address == runStart + run.size() && run.size() < 16 &&
                           (address & 0xFFF0) == (runStart & 0xFFF0);
    if (!continues && !run.empty()) {
      AppendDataRecord(out, runStart, run);
      run.clear();
    }
    if (run.empty()) runStart = address;
    run.push_back(byte);
  }
  // The loop writes a run only when the next one begins, so the last run is still waiting here.
  if (!run.empty()) AppendDataRecord(out, runStart, run);
  out += ":00000001FF\r\n";
  return out;
}

const char* HexErrorName(HexError error) {
  switch (error) {
    case HexError::NotARecord:
      return "not a record";
    case HexError::BadDigit:
      return "bad hex digit";
    case HexError::WrongLength:
      return "wrong record length";
    case HexError::BadChecksum:
      return "bad checksum";
    case HexError::UnknownRecordType:
      return "unknown record type";
    case HexError::BadRecord:
      return "malformed record";
    case HexError::OutsideEeprom:
      return "address beyond 0xFFFF";
    case HexError::ConflictingData:
      return "conflicting data";
    case HexError::AfterEnd:
      return "record after the end";
    case HexError::NoEnd:
      return "no end record";
  }
  return "unknown error";
}

}  // namespace production
