/*
 * Walks byte strings one character at a time, with CharLength deciding each step from the caller's
 * lead-byte test. The searches and trims start at the beginning of a character and move forwards,
 * since a byte seen alone may be either a character or the second half of one.
 */
#include "base/mbcs_text.h"

namespace mbcs {

bool IsLeadByteCp936(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

bool IsLeadByteNone(unsigned char) { return false; }

// `pos` must lie inside the string. A lead byte that ends it counts as one byte, so a walk does
// not step past the end.
std::size_t CharLength(const std::string& s, std::size_t pos, LeadByteTest isLead) {
  return (isLead(static_cast<unsigned char>(s[pos])) && pos + 1 < s.size()) ? 2 : 1;
}

// With two double-byte characters and `most` 3 this returns 2, as the second would reach 4. With
// `most` 1 it still returns 2.
std::size_t WholeCharsWithin(const std::string& s, std::size_t pos, std::size_t most, LeadByteTest isLead) {
  if (pos >= s.size()) return 0;
  std::size_t end = pos + CharLength(s, pos, isLead);
  for (;;) {
    if (end >= s.size()) return s.size() - pos;
    const std::size_t next = end + CharLength(s, end, isLead);
    if (next - pos > most) return end - pos;
    end = next;
  }
}

std::size_t FindLastChar(const std::string& s, char c, LeadByteTest isLead) {
  std::size_t found = std::string::npos;
  for (std::size_t pos = 0; pos < s.size(); pos += CharLength(s, pos, isLead)) {
    if (s[pos] == c) found = pos;
  }
  return found;
}

bool IsAsciiWhiteSpace(unsigned char byte) { return byte == 0x20 || (byte >= 0x09 && byte <= 0x0D); }

void TrimRightWhiteSpace(std::string& s, LeadByteTest isLead) {
  // Only a walk from the start knows where characters begin.
  std::size_t keep = 0;
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t len = CharLength(s, pos, isLead);
    // `keep` ends up just past the last character that is not blank; in a string of blanks it
    // stays 0 and the string becomes empty.
    if (len == 2 || !IsAsciiWhiteSpace(static_cast<unsigned char>(s[pos]))) keep = pos + len;
    pos += len;
  }
  s.resize(keep);
}

void TrimLeftWhiteSpace(std::string& s, LeadByteTest isLead) {
  std::size_t pos = 0;
  while (pos < s.size() && CharLength(s, pos, isLead) == 1 && IsAsciiWhiteSpace(static_cast<unsigned char>(s[pos]))) {
    ++pos;
  }
  s.erase(0, pos);
}

}  // namespace mbcs
