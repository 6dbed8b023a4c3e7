// press_button ID: clicks control ID of the Burnlark dialog, for screenshots
// of the dialog after an action.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int id = std::atoi(argv[1]);
  for (int attempt = 0; attempt < 100; ++attempt) {
    HWND dialog = FindWindowA("#32770", nullptr);
    if (dialog && GetDlgItem(dialog, id)) {
      PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
      return 0;
    }
    Sleep(100);
  }
  return 1;
}
