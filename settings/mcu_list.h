// The MCU list kept in config.ini as a comma-separated value, e.g. "2313,m8".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/mbcs_text.h"

namespace settings {

// Room reserved for the list; a longer user list grows past it rather than
// losing entries.
inline constexpr std::size_t kMaxMcuTypes = 100;

// Splits `value` from its right end at each comma. Entries are taken exactly
// as they stand: blanks stay, and adjacent commas give an empty entry. The
// result holds the entries last first (slot 0 is the last entry); `value` is
// left holding only the first entry, which is also the result's last slot.
std::vector<std::string> SplitMcuTypeString(std::string& value, mbcs::LeadByteTest isLead);

}  // namespace settings
