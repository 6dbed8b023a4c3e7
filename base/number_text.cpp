/*
 * Formats and parses unsigned numbers by hand. The formatters take digits off the low end and put
 * each in front of the last; the parsers share ParseDigits, which accepts a text whole or not at
 * all.
 */
#include "base/number_text.h"

namespace numtext {

namespace {

// A digit too large for the base gives -1 as well: 'A' is 10, which base 10 refuses.
int DigitValue(char c, unsigned base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < static_cast<int>(base) ? value : -1;
}

// With base 10 and `max` 255, "256" fails at its last digit, since 25 is more than (255 - 6) / 10
// = 24; "255" passes, as 25 is not more than 25.
std::optional<std::uint64_t> ParseDigits(std::string_view text, unsigned base, std::uint64_t max) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    const int digit = DigitValue(c, base);
    // A digit above `max` is refused here because the subtraction below would wrap.
    if (digit < 0 || static_cast<std::uint64_t>(digit) > max) return std::nullopt;
    // Checked before the step, so the value never wraps.
    if (value > (max - static_cast<std::uint64_t>(digit)) / base) return std::nullopt;
    value = value * base + static_cast<std::uint64_t>(digit);
  }
  return value;
}

}  // namespace

std::string Decimal(std::uint64_t value) {
  std::string digits;
  // The body runs before the test, so zero gives "0" and not an empty string.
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

std::string ExitStatus(std::uint32_t status) { return status < 0x80000000u ? Decimal(status) : "0x" + Hex(status, 8); }

std::string Seconds(std::uint64_t milliseconds) {
  // Not (milliseconds + 50) / 100, which wraps for the largest values.
  const std::uint64_t tenths = milliseconds / 100 + (milliseconds % 100 >= 50 ? 1 : 0);
  // Rounding carries into the seconds: 9950 gives 100 tenths, hence "10.0".
  return Decimal(tenths / 10) + "." + static_cast<char>('0' + tenths % 10);
}

std::optional<std::uint64_t> ParseDecimal(std::string_view text, std::uint64_t max) {
  return ParseDigits(text, 10, max);
}

std::optional<std::uint64_t> ParseHexOrDecimal(std::string_view text, std::uint64_t max) {
  // A bare "0x" is too short for this branch and fails as decimal at the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return ParseDigits(text.substr(2), 16, max);
  }
  return ParseDigits(text, 10, max);
}

}  // namespace numtext
