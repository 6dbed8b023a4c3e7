// Whole numbers to and from text, without printf or exceptions: the program's
// runtime stays small, and bad text is an answer, not a throw.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace production {

// "0", "1000": no sign, no leading zeros.
std::string DecimalText(std::uint64_t value);

// At least `minDigits` uppercase hex digits, zero-padded, no prefix.
std::string HexText(std::uint64_t value, std::size_t minDigits);

// ASCII decimal digits only (no sign, no blanks), at most `max`; nullopt otherwise.
std::optional<std::uint64_t> ParseDecimal(std::string_view text, std::uint64_t max);

// "0x1F" / "0X1f" (hex) or "31" (decimal), at most `max`; nullopt otherwise.
std::optional<std::uint64_t> ParseHexOrDecimal(std::string_view text, std::uint64_t max);

}  // namespace production
