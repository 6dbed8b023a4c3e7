// Where config.ini lives: beside the executable.
#pragma once

#include <string>

#include "base/mbcs_text.h"

namespace settings {

inline constexpr char kSettingsFileName[] = "config.ini";

// The executable's folder (its path cut at the last backslash, found
// character-aware so that a trail byte 0x5C is not taken for one) plus
// "\config.ini". A bare file name with no folder gives ".\config.ini".
std::string SettingsPathForModule(const std::string& modulePath, mbcs::LeadByteTest isLead);

// A name for what one config.ini may have only one of (the running window):
// 16 hex digits from the path, the same for the path in any ASCII case.
std::string InstanceKey(const std::string& iniPath);

}  // namespace settings
