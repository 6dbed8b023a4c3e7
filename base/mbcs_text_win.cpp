#include "base/mbcs_text_win.h"

#include <windows.h>

namespace mbcs {

namespace {

constexpr UINT kProgramCodePage = 936;

std::string FromWide(UINT codePage, DWORD flags, const std::wstring& wide, BOOL* usedDefault) {
  if (wide.empty()) return std::string();
  const int length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, nullptr, usedDefault);
  std::string text(size > 0 ? size : 0, '\0');
  if (size > 0) WideCharToMultiByte(codePage, flags, wide.data(), length, &text[0], size, nullptr, usedDefault);
  return text;
}

std::wstring ToWideFrom(UINT codePage, const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
  std::wstring wide(size > 0 ? size : 0, L'\0');
  if (size > 0) MultiByteToWideChar(codePage, 0, text.data(), length, &wide[0], size);
  return wide;
}

std::optional<std::string> Exactly(UINT codePage, const std::wstring& wide) {
  BOOL usedDefault = FALSE;
  // UTF-8 takes no default-character flags; it has a form for every character but a lone surrogate.
  const bool utf8 = codePage == CP_UTF8 || (codePage == CP_ACP && GetACP() == CP_UTF8);
  std::string text = FromWide(codePage, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide, utf8 ? nullptr : &usedDefault);
  // The way back catches what the default-character flag may miss, such as a
  // lone surrogate.
  if (usedDefault || ToWideFrom(codePage, text) != wide) return std::nullopt;
  return text;
}

}  // namespace

bool IsLeadByteSystem(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }

std::wstring ToWide(const std::string& cp936) { return ToWideFrom(kProgramCodePage, cp936); }

std::optional<std::string> ToCp936Exactly(const std::wstring& wide) { return Exactly(kProgramCodePage, wide); }

std::string ToCp936(const std::wstring& wide) { return FromWide(kProgramCodePage, 0, wide, nullptr); }

std::wstring SystemToWide(const std::string& ansi) { return ToWideFrom(CP_ACP, ansi); }

std::optional<std::string> ToSystemExactly(const std::wstring& wide) { return Exactly(CP_ACP, wide); }

std::string ToUtf8(const std::wstring& wide) { return FromWide(CP_UTF8, 0, wide, nullptr); }

std::wstring FromUtf8(const std::string& utf8) { return ToWideFrom(CP_UTF8, utf8); }

}  // namespace mbcs
