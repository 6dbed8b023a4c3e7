#include "winfw/status_text.h"

namespace winfw {

StatusText::~StatusText() {
  if (font_) DeleteObject(font_);
  if (smallFont_) DeleteObject(smallFont_);
}

void StatusText::Attach(HWND control, int points) {
  control_ = control;
  const HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageA(control_, WM_GETFONT, 0, 0));
  LOGFONTA face = {};
  if (!dialogFont || !GetObjectA(dialogFont, sizeof face, &face)) face.lfCharSet = DEFAULT_CHARSET;
  HDC screen = GetDC(control_);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(control_, screen);
  face.lfWidth = 0;
  face.lfWeight = FW_BOLD;
  face.lfHeight = -MulDiv(points, dpi, 72);
  font_ = CreateFontIndirectA(&face);
  face.lfHeight = -MulDiv(points * 3 / 4, dpi, 72);
  smallFont_ = CreateFontIndirectA(&face);
  if (font_) SendMessageA(control_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
}

HFONT StatusText::FontThatFits(const std::string& text) const {
  if (!font_ || !smallFont_) return font_;
  RECT room;
  GetClientRect(control_, &room);
  HDC dc = GetDC(control_);
  HGDIOBJ old = SelectObject(dc, font_);
  SIZE size = {};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control_, dc);
  return size.cx <= room.right ? font_ : smallFont_;
}

void StatusText::Show(const std::string& text, Tone tone) {
  if (text == text_ && tone == tone_) return;
  text_ = text;
  tone_ = tone;
  // Production counts make a long line: a smaller font keeps it whole.
  SendMessageA(control_, WM_SETFONT, reinterpret_cast<WPARAM>(FontThatFits(text_)), FALSE);
  SetWindowTextA(control_, text_.c_str());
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
