#include "winfw/status_text.h"

#include "base/mbcs_text_win.h"
#include "winfw/late_bound.h"
#include "winfw/window.h"

namespace winfw {

StatusText::~StatusText() {
  if (font_) DeleteObject(font_);
  if (smallFont_) DeleteObject(smallFont_);
}

namespace {

// The DPI of the monitor the window is on (Windows 10 1607 on). The system
// DPI is fixed at sign-in: after a scale change, or on another monitor, it is
// not the window's, and the status line would come out too large or too small.
int DpiOf(HWND hwnd) {
  using GetDpi = UINT(WINAPI*)(HWND);
  if (const auto getDpi = LateBound<GetDpi>("user32.dll", "GetDpiForWindow")) {
    if (const UINT dpi = getDpi(hwnd)) return static_cast<int>(dpi);
  }
  HDC screen = GetDC(hwnd);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(hwnd, screen);
  return dpi;
}

}  // namespace

void StatusText::Attach(HWND control, int points) {
  control_ = control;
  points_ = points;
  const HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(control_, WM_GETFONT, 0, 0));
  if (!dialogFont || !GetObjectW(dialogFont, sizeof face_, &face_)) face_.lfCharSet = DEFAULT_CHARSET;
  face_.lfWidth = 0;
  face_.lfWeight = FW_BOLD;
  // The dialog manager gives every control the rescaled dialog font when the
  // DPI changes (Windows 10 1703 on): this one keeps its own.
  using DpiBehavior = BOOL(WINAPI*)(HWND, int, int);
  constexpr int kDisableFontUpdate = 1;  // DCDC_DISABLEFONTUPDATE
  if (const auto behave = LateBound<DpiBehavior>("user32.dll", "SetDialogControlDpiChangeBehavior")) {
    behave(control_, kDisableFontUpdate, kDisableFontUpdate);
  }
  MakeFonts(DpiOf(control_));
}

void StatusText::DpiChanged(int dpi) { MakeFonts(dpi > 0 ? dpi : DpiOf(control_)); }

HFONT StatusText::Font() const { return reinterpret_cast<HFONT>(SendMessageW(control_, WM_GETFONT, 0, 0)); }

void StatusText::MakeFonts(int dpi) {
  const HFONT oldFont = font_, oldSmall = smallFont_;
  LOGFONTW face = face_;
  face.lfHeight = -MulDiv(points_, dpi, 72);
  font_ = CreateFontIndirectW(&face);
  face.lfHeight = -MulDiv(points_ * 3 / 4, dpi, 72);
  smallFont_ = CreateFontIndirectW(&face);
  SendMessageW(control_, WM_SETFONT, reinterpret_cast<WPARAM>(FontThatFits(text_)), TRUE);
  if (oldFont) DeleteObject(oldFont);
  if (oldSmall) DeleteObject(oldSmall);
}

HFONT StatusText::FontThatFits(const std::string& text) const {
  if (!font_ || !smallFont_) return font_;
  RECT room;
  GetClientRect(control_, &room);
  HDC dc = GetDC(control_);
  HGDIOBJ old = SelectObject(dc, font_);
  SIZE size = {};
  const std::wstring wide = mbcs::ToWide(text);
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control_, dc);
  return size.cx <= room.right ? font_ : smallFont_;
}

void StatusText::Show(const std::string& text, Tone tone) {
  if (text == text_ && tone == tone_) return;
  text_ = text;
  tone_ = tone;
  // Production counts make a long line: a smaller font keeps it whole.
  SendMessageW(control_, WM_SETFONT, reinterpret_cast<WPARAM>(FontThatFits(text_)), FALSE);
  SetWindowTextCp936(control_, text_);
  // A new colour with the same text needs a repaint of its own.
  InvalidateRect(control_, nullptr, TRUE);
}

HBRUSH StatusText::OnCtlColor(HDC dc, HWND control) const {
  if (control != control_) return nullptr;
  COLORREF colour = GetSysColor(COLOR_BTNTEXT);
  switch (tone_) {
    case Tone::Good:
      colour = RGB(0, 128, 0);
      break;
    case Tone::Bad:
      colour = RGB(204, 0, 0);
      break;
    case Tone::Neutral:
      colour = RGB(0, 70, 160);
      break;
    case Tone::Plain:
      break;
  }
  SetTextColor(dc, colour);
  SetBkMode(dc, TRANSPARENT);
  return GetSysColorBrush(COLOR_BTNFACE);
}

}  // namespace winfw
