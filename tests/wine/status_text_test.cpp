// The status line's bold font follows the DPI of the window's monitor: made
// for it at the start, and again when the window moves to another scale.
#include "winfw/status_text.h"

#include <gtest/gtest.h>

namespace {

LONG FontHeight(HFONT font) {
  LOGFONTA face = {};
  return font && GetObjectA(font, sizeof face, &face) ? face.lfHeight : 0;
}

TEST(StatusTextTest, TheFontIsMadeForTheWindowsDpiAndAgainWhenItChanges) {
  HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 60, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  HWND label =
      CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 60, window, nullptr, nullptr, nullptr);
  ASSERT_NE(label, nullptr);
  {
    winfw::StatusText status;
    status.Attach(label, 12);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // 12 points at this prefix's DPI: 16 pixels at 96.
    EXPECT_EQ(FontHeight(status.Font()), -MulDiv(12, dpi, 72));

    status.Show("OK", winfw::StatusText::Tone::Good);
    for (const int moved : {144, 96, 192}) {
      status.DpiChanged(moved);
      EXPECT_EQ(FontHeight(status.Font()), -MulDiv(12, moved, 72)) << moved;
    }
    // The smaller bold font for a text too long at 12 points scales as well.
    status.Show(std::string(200, 'W'), winfw::StatusText::Tone::Plain);
    EXPECT_EQ(FontHeight(status.Font()), -MulDiv(9, 192, 72));
  }
  DestroyWindow(window);
}

}  // namespace
