/*
 * Makes repeatable test images, writes them as Intel HEX text and reads such text back into a flat
 * memory image. The functions share no state. For an image that fits both `size` and 16-bit
 * addresses, IntelHex followed by MemoryOfIntelHex gives the same bytes as ErasedMemoryHolding.
 */
#include "driver/intel_hex.h"

#include <algorithm>
#include <random>

namespace driver {

std::string RandomBytes(std::size_t size, unsigned seed) {
  // The standard fixes this generator's sequence, so a seed gives the same bytes on every run.
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(rng() & 0xFF);
  return bytes;
}

std::string IntelHex(const std::string& data) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t pos = 0; pos < data.size(); pos += 16) {
    const std::size_t n = std::min<std::size_t>(16, data.size() - pos);
    std::string record = {static_cast<char>(n), static_cast<char>(pos >> 8), static_cast<char>(pos & 0xFF), 0};
    record += data.substr(pos, n);
    unsigned sum = 0;
    for (char c : record) sum += static_cast<unsigned char>(c);
    // Makes the whole record sum to 0 modulo 256: 01 00 00 00 01 sums to 2, so FE follows. The
    // outer mask turns 0x100 into 0 when the sum is already 0.
    record += static_cast<char>((0x100 - (sum & 0xFF)) & 0xFF);
    text += ':';
    for (char c : record) {
      text += kHex[static_cast<unsigned char>(c) >> 4];
      text += kHex[static_cast<unsigned char>(c) & 0xF];
    }
    text += "\r\n";
  }
  return text + ":00000001FF\r\n";
}

std::string MemoryOfIntelHex(const std::string& text, std::size_t size) {
  const auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string memory(size, '\xFF');
  std::size_t base = 0;
  std::size_t pos = 0;
  while ((pos = text.find(':', pos)) != std::string::npos) {
    std::string record;
    for (++pos; pos + 1 < text.size() && nibble(text[pos]) >= 0 && nibble(text[pos + 1]) >= 0; pos += 2) {
      record += static_cast<char>(nibble(text[pos]) << 4 | nibble(text[pos + 1]));
    }
    // Count, two address bytes, type and checksum make five bytes besides the data.
    if (record.size() < 5 || record.size() != 5u + static_cast<unsigned char>(record[0])) return std::string();
    unsigned sum = 0;
    for (char c : record) sum += static_cast<unsigned char>(c);
    if ((sum & 0xFF) != 0) return std::string();
    const std::size_t count = static_cast<unsigned char>(record[0]);
    const std::size_t offset = static_cast<unsigned char>(record[1]) << 8 | static_cast<unsigned char>(record[2]);
    const std::string data = record.substr(4, count);
    switch (record[3]) {
      case 0:
        if (base + offset + count > size) return std::string();
        memory.replace(base + offset, count, data);
        break;
      case 1:
        return memory;
      case 2:
      case 4:
        if (count != 2) return std::string();
        // Replaces the base rather than adding to it: data 10 00 in type 02, or 00 01 in type 04,
        // gives 0x10000.
        base = (static_cast<unsigned char>(data[0]) << 8 | static_cast<unsigned char>(data[1]))
               << (record[3] == 2 ? 4 : 16);
        break;
      default:
        break;
    }
  }
  // Text without an end record is accepted too.
  return memory;
}

std::string ErasedMemoryHolding(std::size_t size, const std::string& image) {
  std::string memory(size, '\xFF');
  // A longer image is cut to `size`.
  memory.replace(0, std::min(size, image.size()), image.substr(0, size));
  return memory;
}

}  // namespace driver
