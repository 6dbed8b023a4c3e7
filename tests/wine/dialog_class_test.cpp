// The main dialog's class carries the program's icons, each image drawn at
// its size, so the window needs no WM_SETICON of its own at the system's DPI.
#include <gtest/gtest.h>

#include "resource.h"
#include "winfw/window.h"

namespace {

int IconWidth(HICON icon) {
  ICONINFO info = {};
  if (!icon || !GetIconInfo(icon, &info)) return 0;
  BITMAP bitmap = {};
  GetObjectW(info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return bitmap.bmWidth;
}

TEST(DialogClassTest, CarriesTheIconsAtTheirSizesAndTheWindowNeedsNoneOfItsOwn) {
  ASSERT_TRUE(winfw::RegisterDialogClass(L"BurnlarkIconTest", IDI_APP_ICON));
  HWND window = CreateWindowExW(0, L"BurnlarkIconTest", L"", WS_POPUP | WS_CAPTION, 0, 0, 300, 200, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(IconWidth(reinterpret_cast<HICON>(GetClassLongPtrW(window, GCLP_HICON))), GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(IconWidth(reinterpret_cast<HICON>(GetClassLongPtrW(window, GCLP_HICONSM))), GetSystemMetrics(SM_CXSMICON));
  {
    winfw::SmallIcon small;
    small.Show(window, IDI_APP_ICON);
    EXPECT_EQ(SendMessageW(window, WM_GETICON, ICON_SMALL, 0), 0) << "the class's icon serves at this DPI";
  }
  DestroyWindow(window);

  // Without an icon resource, the class has none: the start-up bench's yardstick.
  ASSERT_TRUE(winfw::RegisterDialogClass(L"BurnlarkIconlessTest", 0));
  window = CreateWindowExW(0, L"BurnlarkIconlessTest", L"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(GetClassLongPtrW(window, GCLP_HICON), 0);
  DestroyWindow(window);
}

}  // namespace
