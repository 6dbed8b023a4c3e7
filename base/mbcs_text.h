// Byte strings in a multibyte ANSI code page (936 on our users' systems).
// Every walk here steps over double-byte characters whole, so a trail byte is
// never mistaken for a blank, a comma or a backslash. The code page enters
// through its lead-byte test, which keeps this code free of Windows headers.
#pragma once

#include <string>

namespace mbcs {

using LeadByteTest = bool (*)(unsigned char byte);

// Lead bytes of code page 936 (GBK): 0x81..0xFE.
bool IsLeadByteCp936(unsigned char byte);

// Single-byte code pages have no lead bytes.
bool IsLeadByteNone(unsigned char byte);

// Length of the character starting at s[pos]: 2 for a lead byte with a byte after it, else 1.
std::size_t CharLength(const std::string& s, std::size_t pos, LeadByteTest isLead);

// How many bytes of `s` from `pos` (a character's start) make whole
// characters within `most`; at least the first character, so that a walk in
// such steps always moves on.
std::size_t WholeCharsWithin(const std::string& s, std::size_t pos, std::size_t most, LeadByteTest isLead);

// Position of the last character equal to the single-byte `c`, or npos.
std::size_t FindLastChar(const std::string& s, char c, LeadByteTest isLead);

// The six ASCII white-space bytes: 0x09..0x0D and 0x20.
bool IsAsciiWhiteSpace(unsigned char byte);

void TrimRightWhiteSpace(std::string& s, LeadByteTest isLead);
void TrimLeftWhiteSpace(std::string& s, LeadByteTest isLead);

}  // namespace mbcs
