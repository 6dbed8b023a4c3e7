// BeginPaint/EndPaint for one WM_PAINT.
#pragma once

#include <windows.h>

namespace winfw {

class PaintDC {
 public:
  explicit PaintDC(HWND hwnd) : hwnd_(hwnd) { hdc_ = BeginPaint(hwnd_, &paint_); }
  ~PaintDC() { EndPaint(hwnd_, &paint_); }
  PaintDC(const PaintDC&) = delete;
  PaintDC& operator=(const PaintDC&) = delete;

  HDC Hdc() const { return hdc_; }

 private:
  HWND hwnd_;
  PAINTSTRUCT paint_;
  HDC hdc_;
};

}  // namespace winfw
