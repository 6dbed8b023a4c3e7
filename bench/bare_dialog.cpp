// The start-up bench's yardstick: Burnlark's own dialog template, manifest and
// resources, shown by a program that does nothing else but map the same
// common DLLs. What Burnlark takes beyond it at start-up is its own doing.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>
#include <shellapi.h>

#include "resource.h"
#include "winfw/window.h"

namespace {

INT_PTR CALLBACK Procedure(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_CLOSE) {
    EndDialog(hwnd, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

// Burnlark imports these DLLs too: the loader maps them at the start of both.
void* volatile kSameDlls[] = {reinterpret_cast<void*>(&GetOpenFileNameW), reinterpret_cast<void*>(&CoInitializeEx),
                              reinterpret_cast<void*>(&DragAcceptFiles)};

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // The template's class, without the icons Burnlark gives it.
  winfw::RegisterDialogClass(L"" BURNLARK_DIALOG_CLASS, 0);
  DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_MAIN_DIALOG), nullptr, Procedure, 0);
  return 0;
}
