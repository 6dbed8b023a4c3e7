// GB18030's four-byte sequences. They give each character that code page 936
// (GBK) has no bytes for four bytes that no GBK text holds: a lead byte, a
// digit, a lead byte, a digit. The program's texts are GBK with these added:
// a text without them is GBK byte for byte, as config.ini has always held it,
// and a file name in Korean or with an emoji is held too.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace mbcs {

// s[pos..pos+4) has a four-byte sequence's form.
bool IsFourByteAt(const std::string& s, std::size_t pos);

// The code point the four bytes at `pos` stand for; nothing when they have
// not the form, or GB18030 gives them no character.
std::optional<char32_t> CodePointOfFourBytes(const std::string& s, std::size_t pos);

// The four bytes of `codePoint`; nothing for ASCII, for a character of GBK's
// two-byte part, for a surrogate, and past U+10FFFF.
std::optional<std::string> FourBytesOf(char32_t codePoint);

}  // namespace mbcs
