// The signature bytes a chip answered with, as avrdude prints them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace programmer {

using DeviceSignature = std::array<std::uint8_t, 3>;

// The signature from avrdude's "device signature =" line (any case, any prefix):
//   6.x, 7.x  "Device signature = 0x1e910a (probably t2313)"
//   8.x       "Device signature = 1E 91 0A (ATtiny2313, ATtiny2313A)"
// avrdude reads the signature again after an all-0x00 or all-0xFF answer and prints a
// line per attempt, so the last line that holds three bytes counts. nullopt when none does.
std::optional<DeviceSignature> FindDeviceSignature(std::string_view output);

// All 0x00 or all 0xFF: what the lines read when no chip drives them, not a part's signature.
bool IsBlankSignature(const DeviceSignature& signature);

}  // namespace programmer
