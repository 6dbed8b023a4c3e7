// A static text that says how things stand in a bold font, readable from
// across the bench, in a colour that tells the outcome before it is read.
#pragma once

#include <windows.h>

#include <string>

namespace winfw {

class StatusText {
 public:
  enum class Tone { Plain, Good, Bad, Neutral };

  StatusText() = default;
  ~StatusText();
  StatusText(const StatusText&) = delete;
  StatusText& operator=(const StatusText&) = delete;

  // The static control; its font becomes a bold one `points` high at the
  // window's own DPI, or a smaller bold one for a text that would not fit.
  void Attach(HWND control, int points);
  // The window moved to a monitor of another scale (WM_DPICHANGED): the
  // fonts are made again for `dpi`.
  void DpiChanged(int dpi);
  // The font the control has now, for a test of its size.
  HFONT Font() const;
  void Show(const std::string& text, Tone tone);
  void Clear() { Show(std::string(), Tone::Plain); }
  const std::string& Text() const { return text_; }

  // For the dialog's WM_CTLCOLORSTATIC: the brush, or null when `control` is
  // not this one.
  HBRUSH OnCtlColor(HDC dc, HWND control) const;

 private:
  HFONT FontThatFits(const std::string& text) const;
  void MakeFonts(int dpi);

  HWND control_ = nullptr;
  int points_ = 12;
  LOGFONTW face_ = {};
  HFONT font_ = nullptr;
  HFONT smallFont_ = nullptr;
  std::string text_;
  Tone tone_ = Tone::Plain;
};

}  // namespace winfw
