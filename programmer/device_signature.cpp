#include "programmer/device_signature.h"

#include <cstddef>
#include <string>

#include "base/ascii_case.h"

namespace programmer {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii::Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (ascii::Lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

// Two hex digits at `at` that are not part of a longer run of hex digits.
bool ReadByte(std::string_view text, std::size_t& at, std::uint8_t& value) {
  if (text.size() - at < 2) return false;
  const int high = HexValue(text[at]);
  const int low = HexValue(text[at + 1]);
  if (high < 0 || low < 0) return false;
  value = static_cast<std::uint8_t>(high * 16 + low);
  at += 2;
  return true;
}

bool EndsNumber(std::string_view text, std::size_t at) { return at == text.size() || HexValue(text[at]) < 0; }

// After "device signature": " = 0x1e910a" or " = 1E 91 0A" (each byte may carry its own 0x).
std::optional<DeviceSignature> ReadSignatureAfter(std::string_view text, std::size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  if (at == text.size() || text[at] != '=') return std::nullopt;
  ++at;
  while (at < text.size() && IsBlank(text[at])) ++at;
  DeviceSignature sig{};
  const bool packed_prefix = StartsWithNoCase(text, at, "0x");
  // Packed: 0x + exactly six digits.
  if (packed_prefix) {
    std::size_t p = at + 2;
    if (ReadByte(text, p, sig[0]) && ReadByte(text, p, sig[1]) && ReadByte(text, p, sig[2]) && EndsNumber(text, p))
      return sig;
  }
  // Spaced: three two-digit bytes, one blank apart.
  std::size_t p = at;
  for (std::size_t i = 0; i < sig.size(); ++i) {
    if (i > 0) {
      if (p == text.size() || text[p] != ' ') return std::nullopt;
      ++p;
    }
    if (StartsWithNoCase(text, p, "0x")) p += 2;
    if (!ReadByte(text, p, sig[i]) || !EndsNumber(text, p)) return std::nullopt;
  }
  return sig;
}

}  // namespace

std::optional<DeviceSignature> FindDeviceSignature(std::string_view output) {
  constexpr std::string_view kLabel = "device signature";
  std::optional<DeviceSignature> found;
  for (std::size_t at = 0; at + kLabel.size() <= output.size(); ++at) {
    if (!StartsWithNoCase(output, at, kLabel)) continue;
    if (auto sig = ReadSignatureAfter(output, at + kLabel.size())) found = sig;
    at += kLabel.size() - 1;
  }
  return found;
}

bool IsBlankSignature(const DeviceSignature& signature) {
  const bool zeros = signature[0] == 0x00 && signature[1] == 0x00 && signature[2] == 0x00;
  const bool ones = signature[0] == 0xFF && signature[1] == 0xFF && signature[2] == 0xFF;
  return zeros || ones;
}

}  // namespace programmer
