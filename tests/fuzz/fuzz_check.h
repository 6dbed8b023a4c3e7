// Helpers shared by the fuzz targets. A failed property aborts, so libFuzzer
// stores the input that broke it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/mbcs_text.h"

#define FUZZ_CHECK(cond)                                                         \
  do {                                                                           \
    if (!(cond)) {                                                               \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                              \
    }                                                                            \
  } while (0)

namespace fuzz {

// The two code pages the portable code is used with.
struct LeadTest {
  const char* name;
  mbcs::LeadByteTest isLead;
};
inline constexpr LeadTest kLeadTests[] = {{"cp936", mbcs::IsLeadByteCp936}, {"none", mbcs::IsLeadByteNone}};

// Where characters start, found by walking from the start: boundary[i] is
// true when a character starts at byte i; boundary[size] is true as well.
inline std::vector<bool> Boundaries(const std::string& s, mbcs::LeadByteTest isLead) {
  std::vector<bool> boundary(s.size() + 1, false);
  std::size_t pos = 0;
  while (pos < s.size()) {
    boundary[pos] = true;
    pos += mbcs::CharLength(s, pos, isLead);
  }
  FUZZ_CHECK(pos == s.size());  // a walk never steps past the end
  boundary[pos] = true;
  return boundary;
}

// True when the walk ends in a lead byte with nothing after it: half a character.
inline bool EndsInLoneLead(const std::string& s, mbcs::LeadByteTest isLead) {
  if (s.empty() || !isLead(static_cast<unsigned char>(s.back()))) return false;
  return Boundaries(s, isLead)[s.size() - 1];
}

// Positions of the single-byte characters equal to `c`, found by the walk.
inline std::vector<std::size_t> CharPositions(const std::string& s, char c, mbcs::LeadByteTest isLead) {
  std::vector<std::size_t> found;
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t len = mbcs::CharLength(s, pos, isLead);
    if (len == 1 && s[pos] == c) found.push_back(pos);
    pos += len;
  }
  return found;
}

inline bool IsCp936Trail(unsigned char byte) { return byte >= 0x40 && byte <= 0xFE && byte != 0x7F; }

// Valid code page 936 text made from any bytes: a lead byte stays only with a
// valid trail byte after it.
inline std::string ToValidCp936(const std::string& s) {
  std::string out;
  for (std::size_t pos = 0; pos < s.size();) {
    const unsigned char byte = static_cast<unsigned char>(s[pos]);
    if (!mbcs::IsLeadByteCp936(byte)) {
      out += s[pos++];
    } else if (pos + 1 < s.size() && IsCp936Trail(static_cast<unsigned char>(s[pos + 1]))) {
      out.append(s, pos, 2);
      pos += 2;
    } else {
      ++pos;
    }
  }
  return out;
}

inline bool IsValidCp936(const std::string& s) { return ToValidCp936(s) == s; }

// Splits at every `separator` byte.
inline std::vector<std::string> SplitBytes(const std::string& s, char separator) {
  std::vector<std::string> parts(1);
  for (char c : s) {
    if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

}  // namespace fuzz
