// config.ini's text, read and changed as the Windows profile calls read and
// change it, but on its bytes: the calls decode a file without a byte-order
// mark with the system's code page, which loses code page 936 text on a
// system of another double-byte code page (950) or of UTF-8.
#pragma once

#include <optional>
#include <string>

#include "base/mbcs_text.h"

namespace settings {

// The value of `key` in the first [section] named so (ASCII letters in any
// case), blanks around it trimmed and one pair of enclosing quotes removed;
// nothing when the file has no such key there. A key line without '=' has an
// empty value.
std::optional<std::string> FindIniValue(const std::string& text, const std::string& section, const std::string& key,
                                        mbcs::LeadByteTest isLead);

// `text` with `key` in [section] set to `value`: the key's value replaced in
// place, else a line added after the section's last one, else the section
// added at the end. Every other byte of the file stays as it was.
std::string WithIniValue(const std::string& text, const std::string& section, const std::string& key,
                         const std::string& value, mbcs::LeadByteTest isLead);

}  // namespace settings
