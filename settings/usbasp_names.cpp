#include "settings/usbasp_names.h"

#include "base/mbcs_text.h"
#include "settings/ini_text.h"
#include "settings/meaningful_value.h"

namespace settings {

namespace {

// Code page 936's double-byte characters: a lead byte 0x81..0xFE and a trail
// byte 0x40..0xFE other than 0x7F.
bool IsTrail(unsigned char byte) { return byte >= 0x40 && byte <= 0xFE && byte != 0x7F; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string UsbaspNameKey(std::string_view serial) {
  if (serial.empty()) return {};
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string key = "Name.";
  for (char c : serial) {
    const unsigned char byte = static_cast<unsigned char>(c);
    key += kHex[byte >> 4];
    key += kHex[byte & 0x0F];
  }
  return key;
}

std::optional<std::string> CleanUsbaspName(std::string_view typed) {
  while (!typed.empty() && IsBlank(typed.front())) typed.remove_prefix(1);
  while (!typed.empty() && IsBlank(typed.back())) typed.remove_suffix(1);
  if (typed.empty()) return std::nullopt;
  std::size_t chars = 0;
  for (std::size_t at = 0; at < typed.size(); ++chars) {
    const unsigned char byte = static_cast<unsigned char>(typed[at]);
    if (mbcs::IsLeadByteCp936(byte)) {
      if (at + 1 >= typed.size() || !IsTrail(static_cast<unsigned char>(typed[at + 1]))) return std::nullopt;
      at += 2;
      continue;
    }
    if (byte < 0x20 || byte >= 0x7F || byte == ';' || byte == '"' || byte == '\'') return std::nullopt;
    ++at;
  }
  if (chars > kUsbaspNameMostChars) return std::nullopt;
  return std::string(typed);
}

std::optional<std::string> UsbaspNameFromValue(std::string_view value) {
  return CleanUsbaspName(MeaningfulValue(value));
}

std::optional<std::string> FindUsbaspName(const std::string& iniText, std::string_view serial) {
  if (serial.empty()) return std::nullopt;
  const std::optional<std::string> value =
      FindIniValue(iniText, kSectionUsbasp, UsbaspNameKey(serial), mbcs::IsLeadByteCp936);
  return value ? UsbaspNameFromValue(*value) : std::nullopt;
}

std::string WithUsbaspName(const std::string& iniText, std::string_view serial, std::string_view name) {
  if (serial.empty()) return iniText;
  std::string kept;
  while (!name.empty() && IsBlank(name.front())) name.remove_prefix(1);
  if (!name.empty()) {
    const std::optional<std::string> clean = CleanUsbaspName(name);
    if (!clean) return iniText;
    kept = *clean;
  }
  return WithIniValue(iniText, kSectionUsbasp, UsbaspNameKey(serial), kept, mbcs::IsLeadByteCp936);
}

}  // namespace settings
