// press_button ID: clicks control ID of the Burnlark dialog, for screenshots
// of the dialog after an action. press_button sys ID: sends system command ID
// instead (a system-menu item, such as 32 for 量产设置). press_button in ID:
// clicks control ID of the dialog Burnlark has open over its own (the fuse
// dialog's 读取). press_button open ID: opens the drop-down ID of that dialog,
// for the first row of its list.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "resource.h"

namespace {

// The enabled dialog Burnlark's main window owns: the one the user works in.
HWND OwnedDialog(HWND main) {
  struct Search {
    HWND main;
    HWND found;
  } search = {main, nullptr};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        if (GetWindow(window, GW_OWNER) != s->main || !IsWindowVisible(window) || !IsWindowEnabled(window)) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc == 3 ? argv[1] : "";
  if (argc != 2 && argc != 3) return 2;
  const int id = std::atoi(argv[argc - 1]);
  for (int attempt = 0; attempt < 100; ++attempt, Sleep(100)) {
    HWND dialog = FindWindowA(BURNLARK_DIALOG_CLASS, nullptr);
    if (!dialog) continue;
    if (std::strcmp(mode, "sys") == 0) {
      PostMessageA(dialog, WM_SYSCOMMAND, static_cast<WPARAM>(id), 0);
      return 0;
    }
    const bool open = std::strcmp(mode, "open") == 0;
    if (open || std::strcmp(mode, "in") == 0) dialog = OwnedDialog(dialog);
    if (!dialog || !GetDlgItem(dialog, id)) continue;
    if (open) {
      // The fuse dialog fills its drop-down for the row picked in its list: the first, as Home picks it.
      HWND list = GetDlgItem(dialog, IDC_FUSE_BITS);
      if (list) {
        PostMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(list), TRUE);
        PostMessageW(list, WM_KEYDOWN, VK_HOME, 0);
        PostMessageW(list, WM_KEYUP, VK_HOME, 0);
        Sleep(1000);
      }
      SendMessageW(GetDlgItem(dialog, id), CB_SHOWDROPDOWN, TRUE, 0);
      return 0;
    }
    PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
    return 0;
  }
  return 1;
}
