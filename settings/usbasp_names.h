// config.ini's [USBasp]: the names operators give to USBasps, kept per serial
// number, so that "左边" is still the left one after a restart or replugging.
//   [USBasp]
//   Name.3030303132=左边
// The key is "Name." and the serial number's bytes as upper-case hex, so that
// any serial (blanks, '=', ']', bytes of any value) makes one key, and two
// serials that differ only in case ("ab", "AB") make two: the INI reader
// compares keys without case. The value is code page 936 text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace settings {

inline constexpr char kSectionUsbasp[] = "USBasp";
inline constexpr std::size_t kUsbaspNameMostChars = 16;

// "Name.<hex>" for a serial number; empty for an empty one, which keeps no name.
std::string UsbaspNameKey(std::string_view serial);

// A typed name as it is kept: without the blanks around it, at most 16
// characters of code page 936 (a double-byte character counts as one), no
// control character, no ';' (a comment in config.ini) and no quote (the INI
// reader drops a pair around a value). Nothing for an empty or unfit name.
std::optional<std::string> CleanUsbaspName(std::string_view typed);

// The name a value read from config.ini gives: a "; comment" after it is
// dropped, then it must be fit as CleanUsbaspName has it; nothing otherwise.
std::optional<std::string> UsbaspNameFromValue(std::string_view value);

// The name config.ini's text keeps for `serial`, when there is a fit one.
std::optional<std::string> FindUsbaspName(const std::string& iniText, std::string_view serial);

// config.ini's text with `name` kept for `serial` (an empty name forgets it:
// the key stays, empty). Unchanged for an empty serial or an unfit name.
std::string WithUsbaspName(const std::string& iniText, std::string_view serial, std::string_view name);

}  // namespace settings
