// Case folding of ASCII letters only: avrdude's words, part names and driver
// names are ASCII, and a double-byte character's trail byte must never be
// taken for a letter of another case.
#pragma once

#include <algorithm>
#include <string_view>

namespace ascii {

inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

}  // namespace ascii
