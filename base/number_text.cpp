#include "base/number_text.h"

namespace numtext {

std::string Decimal(std::uint64_t value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
    value /= 10;
  } while (value != 0);
  return digits;
}

std::string Hex(std::uint64_t value, std::size_t atLeast) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789ABCDEF"[value % 16]);
    value /= 16;
  } while (value != 0 || digits.size() < atLeast);
  return digits;
}

std::string ExitStatus(std::uint32_t status) {
  return status < 0x80000000u ? Decimal(status) : "0x" + Hex(status, 8);
}

std::string Seconds(std::uint64_t milliseconds) {
  const std::uint64_t tenths = (milliseconds + 50) / 100;
  return Decimal(tenths / 10) + "." + static_cast<char>('0' + tenths % 10);
}

}  // namespace numtext
