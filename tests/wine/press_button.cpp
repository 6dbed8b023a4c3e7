// press_button ID: clicks control ID of the Burnlark dialog, for screenshots
// of the dialog after an action. press_button sys ID: sends system command ID
// instead (a system-menu item, such as 32 for 量产设置).
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "resource.h"

int main(int argc, char** argv) {
  const bool system = argc == 3 && std::strcmp(argv[1], "sys") == 0;
  if (argc != 2 && !system) return 2;
  const int id = std::atoi(argv[argc - 1]);
  for (int attempt = 0; attempt < 100; ++attempt) {
    HWND dialog = FindWindowA(BURNLARK_DIALOG_CLASS, nullptr);
    if (dialog && system) {
      PostMessageA(dialog, WM_SYSCOMMAND, static_cast<WPARAM>(id), 0);
      return 0;
    }
    if (dialog && GetDlgItem(dialog, id)) {
      PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
      return 0;
    }
    Sleep(100);
  }
  return 1;
}
