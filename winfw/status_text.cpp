#include "winfw/status_text.h"

namespace winfw {

StatusText::~StatusText() {
  if (font_) DeleteObject(font_);
}

void StatusText::Attach(HWND control, int points) {
  control_ = control;
  const HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageA(control_, WM_GETFONT, 0, 0));
  LOGFONTA face = {};
  if (!dialogFont || !GetObjectA(dialogFont, sizeof face, &face)) face.lfCharSet = DEFAULT_CHARSET;
  HDC screen = GetDC(control_);
  face.lfHeight = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(control_, screen);
  face.lfWidth = 0;
  face.lfWeight = FW_BOLD;
  font_ = CreateFontIndirectA(&face);
  if (font_) SendMessageA(control_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
}

void StatusText::Show(const std::string& text, Tone tone) {
  if (text == text_ && tone == tone_) return;
  text_ = text;
  tone_ = tone;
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
