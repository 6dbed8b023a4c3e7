/*
 * Converts between UTF-16 and three byte encodings: the program's own, the system's ANSI code page
 * and UTF-8. FromWide and AppendWide wrap the Windows calls, and Exactly adds a check that nothing
 * was lost. For the program's encoding, ToProgramText and ToWide split a text into stretches that
 * code page 936 converts and single characters that go through the four-byte functions, and join
 * the results in order.
 */
#include "base/mbcs_text_win.h"

#include <windows.h>

#include "base/gb18030_four_byte.h"

namespace mbcs {

namespace {

constexpr UINT kProgramCodePage = 936;

// Measures with a first call and converts with a second. The length is passed explicitly, so no
// terminator is written and embedded nulls are converted too. A failed measurement gives an empty
// string. `usedDefault` must be null for UTF-8, where Windows refuses it.
std::string FromWide(UINT codePage, DWORD flags, const std::wstring& wide, BOOL* usedDefault) {
  if (wide.empty()) return std::string();
  const int length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, nullptr, usedDefault);
  std::string text(size > 0 ? size : 0, '\0');
  if (size > 0) WideCharToMultiByte(codePage, flags, wide.data(), length, &text[0], size, nullptr, usedDefault);
  return text;
}

// Appends, so that ToWide can join several stretches; a failed conversion leaves `wide` as it was.
void AppendWide(UINT codePage, const char* text, std::size_t length, std::wstring& wide) {
  if (length == 0) return;
  const int size = MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), nullptr, 0);
  if (size <= 0) return;
  const std::size_t at = wide.size();
  wide.resize(at + size);
  MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), &wide[at], size);
}

std::wstring ToWideFrom(UINT codePage, const std::string& text) {
  std::wstring wide;
  AppendWide(codePage, text.data(), text.size(), wide);
  return wide;
}

void AppendCodePoint(char32_t codePoint, std::wstring& wide) {
  if (codePoint < 0x10000) {
    wide += static_cast<wchar_t>(codePoint);
  } else {
    // U+1F600 less 0x10000 is 0xF600: its upper bits give D83D and its lower ten give DE00.
    wide += static_cast<wchar_t>(0xD800 + ((codePoint - 0x10000) >> 10));
    wide += static_cast<wchar_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
  }
}

bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::optional<std::string> Exactly(UINT codePage, const std::wstring& wide) {
  BOOL usedDefault = FALSE;
  // UTF-8 takes no default-character flags; it has a form for every character but a lone surrogate.
  const bool utf8 = codePage == CP_UTF8 || (codePage == CP_ACP && GetACP() == CP_UTF8);
  // Without WC_NO_BEST_FIT_CHARS a missing character could silently become one that looks like it.
  std::string text = FromWide(codePage, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide, utf8 ? nullptr : &usedDefault);
  // The way back catches what the default-character flag may miss, such as a
  // lone surrogate.
  if (usedDefault || ToWideFrom(codePage, text) != wide) return std::nullopt;
  return text;
}

// Code page 936 holds the text whole, or the characters it has no bytes for
// get GB18030's four; `lossy` puts '?' for what has neither (a lone surrogate,
// a few characters of GB18030's own two-byte part), else nothing comes back.
std::optional<std::string> ToProgramText(const std::wstring& wide, bool lossy) {
  if (std::optional<std::string> whole = Exactly(kProgramCodePage, wide)) return whole;
  std::string text;
  std::size_t held = 0;  // where the characters 936 holds began
  const auto flushHeld = [&](std::size_t end) {
    // A stretch is converted in one call, and an empty one adds nothing.
    if (end > held) text += FromWide(kProgramCodePage, WC_NO_BEST_FIT_CHARS, wide.substr(held, end - held), nullptr);
  };
  for (std::size_t i = 0; i < wide.size();) {
    const wchar_t unit = wide[i];
    char bytes[2];
    BOOL usedDefault = FALSE;
    // Tries the unit alone in code page 936. If it fits, it just lengthens the pending stretch.
    if (!IsHighSurrogate(unit) && !IsLowSurrogate(unit) &&
        WideCharToMultiByte(kProgramCodePage, WC_NO_BEST_FIT_CHARS, &unit, 1, bytes, 2, nullptr, &usedDefault) > 0 &&
        !usedDefault) {
      ++i;
      continue;
    }
    // The pending stretch must be written before this character, or the text would change order.
    flushHeld(i);
    std::size_t units = 1;
    std::optional<std::string> four;
    if (IsHighSurrogate(unit) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
      units = 2;
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      four = FourBytesOf(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (wide[i + 1] - 0xDC00));
    } else if (!IsHighSurrogate(unit) && !IsLowSurrogate(unit)) {
      four = FourBytesOf(unit);
    }
    if (four) {
      text += *four;
    } else if (lossy) {
      text += '?';
    } else {
      return std::nullopt;
    }
    i += units;
    // The next stretch starts after the character just handled, both of its units if it was a
    // pair.
    held = i;
  }
  flushHeld(wide.size());
  return text;
}

}  // namespace

bool IsLeadByteSystem(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }

std::wstring ToWide(const std::string& text) {
  std::wstring wide;
  std::size_t held = 0;  // where the text code page 936 reads began
  for (std::size_t pos = 0; pos < text.size();) {
    // This test comes before CharLength, which would take the lead byte and the digit after it for
    // one double-byte character.
    if (!IsFourByteAt(text, pos)) {
      pos += CharLength(text, pos, IsLeadByteCp936);
      continue;
    }
    AppendWide(kProgramCodePage, text.data() + held, pos - held, wide);
    // A sequence that has the form but no character becomes '?', and the walk still passes all
    // four bytes.
    AppendCodePoint(CodePointOfFourBytes(text, pos).value_or(U'?'), wide);
    pos += 4;
    held = pos;
  }
  AppendWide(kProgramCodePage, text.data() + held, text.size() - held, wide);
  return wide;
}

std::optional<std::string> ToCp936Exactly(const std::wstring& wide) { return ToProgramText(wide, false); }

// With `lossy` set, ToProgramText does not reach its empty return, so there is a value to
// dereference.
std::string ToCp936(const std::wstring& wide) { return *ToProgramText(wide, true); }

std::wstring SystemToWide(const std::string& ansi) { return ToWideFrom(CP_ACP, ansi); }

// For a name or argument that the system's code page would alter, the caller gets nothing instead
// of changed text.
std::optional<std::string> ToSystemExactly(const std::wstring& wide) { return Exactly(CP_ACP, wide); }

std::string ToUtf8(const std::wstring& wide) { return FromWide(CP_UTF8, 0, wide, nullptr); }

std::wstring FromUtf8(const std::string& utf8) { return ToWideFrom(CP_UTF8, utf8); }

}  // namespace mbcs
