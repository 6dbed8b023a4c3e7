// A serial number's bytes in EEPROM: its formats, its encoding, and its place
// in an image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "production/intel_hex.h"

namespace production {

enum class SerialEncoding {
  LowByteFirst,   // LE1..LE4: binary
  HighByteFirst,  // BE1..BE4: binary
  Decimal,        // DEC1..DEC10: ASCII digits, zero-padded to the width
};

struct SerialFormat {
  SerialEncoding encoding;
  unsigned width;  // bytes: 1..4 binary, 1..10 decimal
  bool operator==(const SerialFormat& other) const { return encoding == other.encoding && width == other.width; }
};

// The largest serial any format holds (DEC10).
inline constexpr std::uint64_t kMaxSerial = 9'999'999'999;

// "LE2", "BE4", "DEC6"; upper or lower case. Anything else, or a width out of range, is nullopt.
std::optional<SerialFormat> ParseSerialFormat(std::string_view text);

// The format as config.ini holds it: "LE2", "BE4", "DEC6".
std::string SerialFormatText(SerialFormat format);

// The largest serial the format holds: 255 for LE1, 9999 for DEC4.
std::uint64_t MaxSerialOf(SerialFormat format);

// The serial's bytes, `format.width` of them; nullopt when it does not fit.
std::optional<std::vector<std::uint8_t>> EncodeSerial(std::uint64_t serial, SerialFormat format);

enum class SerialPlacement {
  Placed,
  DoesNotFit,     // the serial is larger than its format holds
  OutsideEeprom,  // the bytes would reach past 0xFFFF
  OverUserData,   // the user's image holds data (other than an erased 0xFF) where the bytes go
};

// Lays the serial's bytes into `image` from `address` on, where the image
// holds nothing or erased bytes (0xFF), and keeps the rest: the user's own
// data is never overwritten. The image is left alone unless Placed.
SerialPlacement PlaceSerial(EepromImage& image, std::uint32_t address, std::uint64_t serial, SerialFormat format);

}  // namespace production
