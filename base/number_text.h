// Numbers as text without the C runtime's printf, which would cost the
// shipped program more than all its own code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace numtext {

std::string Decimal(std::uint64_t value);
// Upper-case hex digits, zero-padded to at least `atLeast` digits, no "0x".
std::string Hex(std::uint64_t value, std::size_t atLeast = 1);
// An exit status as Windows writes it: a crash status (0x80000000 and up,
// e.g. 0xC0000005) in hex with "0x", any other in decimal.
std::string ExitStatus(std::uint32_t status);
// ASCII decimal digits only (no sign, no blanks), at most `max`; nullopt otherwise.
std::optional<std::uint64_t> ParseDecimal(std::string_view text, std::uint64_t max);
// "0x1F" / "0X1f" (hex) or "31" (decimal), at most `max`; nullopt otherwise.
std::optional<std::uint64_t> ParseHexOrDecimal(std::string_view text, std::uint64_t max);
// Milliseconds as seconds with one decimal, rounded: 3249 gives "3.2".
std::string Seconds(std::uint64_t milliseconds);

}  // namespace numtext
