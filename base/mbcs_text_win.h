// The program's texts are code page 936 bytes, whatever the system's ANSI
// code page, with GB18030's four bytes for a character 936 has none for
// (base/gb18030_four_byte.h): config.ini holds them so, and the window shows
// them through the wide calls. The system's own code page is what avrdude, an ANSI program,
// reads its arguments in and writes its output in.
#pragma once

#include <optional>
#include <string>

#include "base/mbcs_text.h"

namespace mbcs {

// Lead bytes of the system's ANSI code page: for avrdude's output.
bool IsLeadByteSystem(unsigned char byte);

// The program's texts and UTF-16. A lone surrogate, and the few characters
// GB18030 gives two bytes that 936 does not, have no exact form: nothing, or
// '?' where the loss is the user's own typing.
std::wstring ToWide(const std::string& cp936);
std::optional<std::string> ToCp936Exactly(const std::wstring& wide);
std::string ToCp936(const std::wstring& wide);

// The system's ANSI code page and UTF-16: avrdude's arguments and output.
std::wstring SystemToWide(const std::string& ansi);
std::optional<std::string> ToSystemExactly(const std::wstring& wide);

// UTF-8 text and back, for splitting wide text with the byte-string helpers:
// UTF-8 never has a blank, quote or backslash inside a character.
std::string ToUtf8(const std::wstring& wide);
std::wstring FromUtf8(const std::string& utf8);

}  // namespace mbcs
