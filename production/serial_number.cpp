/*
 * Turns a serial number into the bytes written to EEPROM and lays them into an image. A format
 * text is parsed into an encoding and a width; that pair fixes the largest serial that fits and
 * how its bytes are laid out. Placing a serial encodes it first, then checks every target address,
 * and only then writes, so a refusal leaves the image as it was.
 */
#include "production/serial_number.h"

#include "base/number_text.h"

namespace production {

namespace {

// One past the last address: the image is keyed by 16-bit addresses, so anything from here on
// would wrap to the start when cast.
constexpr std::uint64_t kEepromEnd = 0x10000;

// Only `text` is folded, and only ASCII letters, so `upper` must already be in upper case to
// match.
bool EqualsIgnoringCase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
    if (c != upper[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<SerialFormat> ParseSerialFormat(std::string_view text) {
  struct Prefix {
    std::string_view name;
    SerialEncoding encoding;
    unsigned maxWidth;
  };
  constexpr Prefix kPrefixes[] = {{"LE", SerialEncoding::LowByteFirst, 4},
                                  {"BE", SerialEncoding::HighByteFirst, 4},
                                  {"DEC", SerialEncoding::Decimal, 10}};
  for (const Prefix& prefix : kPrefixes) {
    // The text must be longer than the prefix, so a bare "LE" is no format and `digits[0]` below
    // exists.
    if (text.size() <= prefix.name.size() || !EqualsIgnoringCase(text.substr(0, prefix.name.size()), prefix.name)) {
      continue;
    }
    const std::string_view digits = text.substr(prefix.name.size());
    // "LE02" is not a way of writing LE2.
    if (digits[0] == '0') return std::nullopt;
    const auto width = numtext::ParseDecimal(digits, prefix.maxWidth);
    if (!width) return std::nullopt;
    return SerialFormat{prefix.encoding, static_cast<unsigned>(*width)};
  }
  return std::nullopt;
}

std::string SerialFormatText(SerialFormat format) {
  const char* name = format.encoding == SerialEncoding::LowByteFirst    ? "LE"
                     : format.encoding == SerialEncoding::HighByteFirst ? "BE"
                                                                        : "DEC";
  return name + numtext::Decimal(format.width);
}

// LE2 gives 256 * 256 - 1 = 65535. The product would overflow at eight binary bytes, so the width
// must already be in range.
std::uint64_t MaxSerialOf(SerialFormat format) {
  std::uint64_t max = 1;
  const std::uint64_t radix = format.encoding == SerialEncoding::Decimal ? 10 : 256;
  for (unsigned i = 0; i < format.width; ++i) max *= radix;
  return max - 1;
}

std::optional<std::vector<std::uint8_t>> EncodeSerial(std::uint64_t serial, SerialFormat format) {
  // Checked before MaxSerialOf is called, whose product holds only for these widths.
  const bool validWidth = format.width >= 1 && format.width <= (format.encoding == SerialEncoding::Decimal ? 10u : 4u);
  if (!validWidth || serial > MaxSerialOf(format)) return std::nullopt;
  std::vector<std::uint8_t> bytes(format.width);
  // The least significant byte or digit first; low byte first is the only layout that puts it first.
  std::uint64_t rest = serial;
  // Serial 258 (0x0102) becomes 02 01 as LE2, 01 02 as BE2 and the characters "0258" as DEC4;
  // leading places fill with zeros as `rest` runs out.
  for (unsigned i = 0; i < format.width; ++i) {
    switch (format.encoding) {
      case SerialEncoding::LowByteFirst:
        bytes[i] = static_cast<std::uint8_t>(rest & 0xFF);
        rest >>= 8;
        break;
      case SerialEncoding::HighByteFirst:
        bytes[format.width - 1 - i] = static_cast<std::uint8_t>(rest & 0xFF);
        rest >>= 8;
        break;
      case SerialEncoding::Decimal:
        bytes[format.width - 1 - i] = static_cast<std::uint8_t>('0' + rest % 10);
        rest /= 10;
        break;
    }
  }
  return bytes;
}

SerialPlacement PlaceSerial(EepromImage& image, std::uint32_t address, std::uint64_t serial, SerialFormat format) {
  const auto bytes = EncodeSerial(serial, format);
  if (!bytes) return SerialPlacement::DoesNotFit;
  // Subtracting avoids a sum that could wrap: at 0xFFFE two bytes still fit, three do not.
  if (address >= kEepromEnd || bytes->size() > kEepromEnd - address) return SerialPlacement::OutsideEeprom;
  // All addresses are checked before the first write, so a clash on the last byte cannot leave
  // half a serial behind.
  for (std::size_t i = 0; i < bytes->size(); ++i) {
    const auto held = image.find(static_cast<std::uint16_t>(address + i));
    if (held != image.end() && held->second != 0xFF) return SerialPlacement::OverUserData;
  }
  for (std::size_t i = 0; i < bytes->size(); ++i) image[static_cast<std::uint16_t>(address + i)] = (*bytes)[i];
  return SerialPlacement::Placed;
}

}  // namespace production
