// Cutting a module's path into its folder and its name, character-aware so
// that a trail byte 0x5C in a double-byte folder name is not taken for a
// backslash.
#pragma once

#include <string>

#include "base/mbcs_text.h"

namespace mbcs {

// The text before the last backslash; "." for a bare file name.
std::string FolderOf(const std::string& path, LeadByteTest isLead);

// The file name without its folder and without its last extension.
std::string FileTitleOf(const std::string& path, LeadByteTest isLead);

}  // namespace mbcs
