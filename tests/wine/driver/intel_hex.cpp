#include "driver/intel_hex.h"

#include <algorithm>
#include <random>

namespace driver {

std::string RandomBytes(std::size_t size, unsigned seed) {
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

std::string ErasedMemoryHolding(std::size_t size, const std::string& image) {
  std::string memory(size, '\xFF');
  memory.replace(0, std::min(size, image.size()), image.substr(0, size));
  return memory;
}

}  // namespace driver
