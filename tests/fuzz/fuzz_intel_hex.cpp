// Reading any text as an Intel HEX EEPROM image, writing images back, and
// laying serials over them. The reader is judged by a second reading written
// here from the record format alone: both must agree on accepting a text, on
// the line of its first fault, and on the bytes.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "production/intel_hex.h"
#include "production/serial_number.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

struct Verdict {
  bool ok = false;
  std::size_t line = 0;  // of the first fault
  std::map<std::uint32_t, std::uint8_t> bytes;
};

int Nibble(char c) {
  if ('0' <= c && c <= '9') return c - '0';
  if ('a' <= c && c <= 'f') return c - 'a' + 10;
  if ('A' <= c && c <= 'F') return c - 'A' + 10;
  return -1;
}

Verdict OracleRead(std::string text) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::vector<std::string> lines = fuzz::SplitBytes(text, '\n');
  if (!text.empty() && text.back() == '\n') lines.pop_back();  // a final line end starts no line
  Verdict v;
  std::uint64_t base = 0;
  bool ended = false;
  std::size_t number = 0;
  const auto fault = [&v](std::size_t at) {
    v.ok = false;
    v.line = at;
    v.bytes.clear();
    return v;
  };
  for (std::string line : lines) {
    ++number;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
    if (line.empty()) continue;
    if (ended || line[0] != ':' || (line.size() - 1) % 2 != 0) return fault(number);
    std::vector<int> b;
    for (std::size_t i = 1; i < line.size(); i += 2) {
      const int hi = Nibble(line[i]), lo = Nibble(line[i + 1]);
      if (hi < 0 || lo < 0) return fault(number);
      b.push_back(hi << 4 | lo);
    }
    if (b.size() < 5 || static_cast<int>(b.size()) != b[0] + 5) return fault(number);
    int sum = 0;
    for (int x : b) sum += x;
    if (sum & 0xFF) return fault(number);
    const int count = b[0], type = b[3];
    const std::uint32_t offset = static_cast<std::uint32_t>(b[1] * 256 + b[2]);
    if (type == 0) {
      for (int i = 0; i < count; ++i) {
        const std::uint64_t at = base + offset + static_cast<std::uint64_t>(i);
        if (at > 0xFFFF) return fault(number);
        const auto [it, fresh] = v.bytes.emplace(at, static_cast<std::uint8_t>(b[4 + i]));
        if (!fresh && it->second != b[4 + i]) return fault(number);
      }
    } else if (type == 1) {
      if (count != 0) return fault(number);
      ended = true;
    } else if (type == 2 || type == 4) {
      if (count != 2) return fault(number);
      const std::uint32_t value = static_cast<std::uint32_t>(b[4] * 256 + b[5]);
      base = type == 2 ? value * 16 : value * 65536;
    } else if (type == 3 || type == 5) {
      if (count != 4) return fault(number);
    } else {
      return fault(number);
    }
  }
  if (!ended) return fault(number == 0 ? 1 : number);
  v.ok = true;
  return v;
}

std::map<std::uint32_t, std::uint8_t> Widen(const production::EepromImage& image) {
  return {image.begin(), image.end()};
}

void CheckRead(const std::string& text) {
  const auto read = production::ReadIntelHex(text);
  const Verdict oracle = OracleRead(text);
  FUZZ_CHECK(read.error.has_value() == !oracle.ok);
  if (read.error) {
    FUZZ_CHECK(read.error->line == oracle.line);
    FUZZ_CHECK(read.image.empty());
    return;
  }
  FUZZ_CHECK(Widen(read.image) == oracle.bytes);

  // Written back, the image reads the same, and writing is settled after one round.
  const std::string written = production::WriteIntelHex(read.image);
  const auto again = production::ReadIntelHex(written);
  FUZZ_CHECK(!again.error);
  FUZZ_CHECK(again.image == read.image);
  FUZZ_CHECK(production::WriteIntelHex(again.image) == written);
}

// The text with each record's checksum made right where it can be, so that
// mutated addresses and types get past the checksum and into the reading.
std::string WithChecksumsRight(const std::string& text) {
  std::string out;
  for (std::string line : fuzz::SplitBytes(text, '\n')) {
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    bool record = end >= 11 && line[0] == ':' && (end - 1) % 2 == 0;
    int sum = 0;
    for (std::size_t i = 1; record && i + 2 < end; i += 2) {
      const int hi = Nibble(line[i]), lo = Nibble(line[i + 1]);
      record = hi >= 0 && lo >= 0;
      if (record) sum += hi << 4 | lo;
    }
    if (record) {
      const int checksum = (256 - sum % 256) % 256;
      line[end - 2] = "0123456789ABCDEF"[checksum >> 4];
      line[end - 1] = "0123456789ABCDEF"[checksum & 0xF];
    }
    out += line + "\n";
  }
  out.pop_back();
  return out;
}

// The input as (address high, address low, byte) triples, the last value for an address winning.
production::EepromImage ImageOf(const uint8_t* data, size_t size) {
  production::EepromImage image;
  for (size_t i = 0; i + 3 <= size; i += 3) image[static_cast<std::uint16_t>(data[i] << 8 | data[i + 1])] = data[i + 2];
  return image;
}

void CheckWrite(const production::EepromImage& image) {
  const std::string written = production::WriteIntelHex(image);
  const Verdict oracle = OracleRead(written);
  FUZZ_CHECK(oracle.ok);
  FUZZ_CHECK(oracle.bytes == Widen(image));
  // Lines of CR LF, at most 16 data bytes each: 1 + 2 * (5 + 16) characters.
  std::size_t start = 0;
  while (start < written.size()) {
    const std::size_t end = written.find("\r\n", start);
    FUZZ_CHECK(end != std::string::npos && end - start <= 43);
    FUZZ_CHECK(written.find('\n', start) == end + 1);
    start = end + 2;
  }
}

void CheckSerial(production::EepromImage image, const uint8_t* data, size_t size) {
  if (size < 12) return;
  const unsigned pick = data[0] % 18;  // LE1-4, BE1-4, DEC1-10
  const production::SerialFormat format =
      pick < 4   ? production::SerialFormat{production::SerialEncoding::LowByteFirst, pick + 1}
      : pick < 8 ? production::SerialFormat{production::SerialEncoding::HighByteFirst, pick - 3}
                 : production::SerialFormat{production::SerialEncoding::Decimal, pick - 7};
  const std::uint32_t address = static_cast<std::uint32_t>(data[1] << 16 | data[2] << 8 | data[3]) & 0x1FFFF;
  std::uint64_t serial = 0;
  for (int i = 4; i < 12; ++i) serial = serial << 8 | data[i];
  serial >>= data[0] % 64;  // small serials as often as large ones

  const production::EepromImage before = image;
  const auto placement = production::PlaceSerial(image, address, serial, format);
  std::uint64_t limit = 1;
  for (unsigned i = 0; i < format.width; ++i)
    limit *= format.encoding == production::SerialEncoding::Decimal ? 10 : 256;
  if (serial >= limit) {
    FUZZ_CHECK(placement == production::SerialPlacement::DoesNotFit);
  } else if (address + format.width > 0x10000) {
    FUZZ_CHECK(placement == production::SerialPlacement::OutsideEeprom);
  } else {
    bool userData = false;
    for (unsigned i = 0; i < format.width; ++i) {
      const auto at = before.find(static_cast<std::uint16_t>(address + i));
      userData = userData || (at != before.end() && at->second != 0xFF);
    }
    FUZZ_CHECK(placement ==
               (userData ? production::SerialPlacement::OverUserData : production::SerialPlacement::Placed));
  }
  if (placement != production::SerialPlacement::Placed) {
    FUZZ_CHECK(image == before);
    return;
  }
  // The serial reads back from its bytes; every other byte is as it was.
  std::uint64_t back = 0;
  for (unsigned i = 0; i < format.width; ++i) {
    const auto at = image.find(static_cast<std::uint16_t>(address + i));
    FUZZ_CHECK(at != image.end());
    const std::uint8_t b = at->second;
    switch (format.encoding) {
      case production::SerialEncoding::LowByteFirst:
        back |= std::uint64_t{b} << (8 * i);
        break;
      case production::SerialEncoding::HighByteFirst:
        back = back << 8 | b;
        break;
      case production::SerialEncoding::Decimal:
        FUZZ_CHECK(b >= '0' && b <= '9');
        back = back * 10 + (b - '0');
        break;
    }
  }
  FUZZ_CHECK(back == serial);
  for (const auto& [a, b] : before) {
    if (a < address || a >= address + format.width) FUZZ_CHECK(image.at(a) == b);
  }
  FUZZ_CHECK(image.size() <= before.size() + format.width);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckRead(text);
  CheckRead(WithChecksumsRight(text));
  const production::EepromImage image = ImageOf(data, size);
  CheckWrite(image);
  CheckSerial(image, data, size);
  return 0;
}
