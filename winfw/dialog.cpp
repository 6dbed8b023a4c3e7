#include "winfw/dialog.h"

#include "winfw/app.h"
#include "winfw/data_exchange.h"
#include "winfw/window.h"

namespace winfw {

namespace {

// One message of the main window's thread, as its loop handles it.
void HandleMessageOf(HWND hwnd, MSG& msg) {
  // While busy the Cancel button is disabled, so Windows drops Escape, and a
  // multiline edit turns it into a close request. A dialog that takes Cancel
  // while busy gets Escape as Cancel from any of its controls.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE && IsWindow(hwnd) &&
      (msg.hwnd == hwnd || IsChild(hwnd, msg.hwnd))) {
    const auto* dialog = reinterpret_cast<const Dialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (dialog && dialog->TakesEscapeWhileBusy()) {
      SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDCANCEL)));
      return;
    }
  }
  if (!IsWindow(hwnd) || !IsDialogMessageW(hwnd, &msg)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

INT_PTR Dialog::DoModal(HWND owner) {
  HINSTANCE instance = App::Current() ? App::Current()->Instance() : GetModuleHandleA(nullptr);
  return DialogBoxParamW(instance, MAKEINTRESOURCEW(templateId_), owner, DialogProc, reinterpret_cast<LPARAM>(this));
}

void Dialog::RunAsMainWindow() {
  HINSTANCE instance = App::Current() ? App::Current()->Instance() : GetModuleHandleA(nullptr);
  mainWindow_ = true;
  HWND hwnd =
      CreateDialogParamW(instance, MAKEINTRESOURCEW(templateId_), nullptr, DialogProc, reinterpret_cast<LPARAM>(this));
  if (!hwnd) return;
  ShowWindow(hwnd, SW_SHOW);
  MSG msg;
  while (hwnd_ && GetMessageW(&msg, nullptr, 0, 0) > 0) HandleMessageOf(hwnd, msg);
}

void Dialog::EndDialog(INT_PTR result) {
  if (mainWindow_) {
    DestroyWindow(hwnd_);
  } else {
    ::EndDialog(hwnd_, result);
  }
}

void Dialog::UpdateData(bool save, int onlyId) {
  ++exchangeDepth_;
  DataExchange exchange(hwnd_, save, onlyId);
  DoDataExchange(exchange);
  --exchangeDepth_;
}

BOOL Dialog::OnInitDialog() {
  UpdateData(false);
  return TRUE;
}

void Dialog::OnOK() {
  UpdateData(true);
  EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

INT_PTR CALLBACK Dialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Dialog* self;
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<Dialog*>(lParam);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
  } else {
    self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  }
  return self ? self->HandleMessage(message, wParam, lParam) : FALSE;
}

INT_PTR Dialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      CenterOnOwnerOrScreen(hwnd_);
      return OnInitDialog();
    case WM_COMMAND:
      // A control's own notification raised by an exchange must not re-enter its handler.
      if (exchangeDepth_ > 0 && lParam != 0) return FALSE;
      if (Busy() && !TakesCommandWhileBusy(LOWORD(wParam))) return TRUE;
      break;
    case WM_CLOSE:
      if (Busy()) {
        OnCloseWhileBusy();
        return TRUE;
      }
      break;
    case WM_SYSCOMMAND:
      // Moving, minimising and the program's own items work as ever; only
      // closing waits for its question.
      if (Busy() && (wParam & 0xFFF0) == SC_CLOSE) {
        OnCloseWhileBusy();
        return TRUE;
      }
      break;
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
      hwnd_ = nullptr;
      if (mainWindow_) PostQuitMessage(0);
      return FALSE;
  }

  LRESULT result = 0;
  if (OnEvent(message, wParam, lParam, result)) {
    switch (message) {
      // These return their value directly instead of through DWLP_MSGRESULT.
      case WM_QUERYDRAGICON:
      case WM_CTLCOLORMSGBOX:
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORBTN:
      case WM_CTLCOLORDLG:
      case WM_CTLCOLORSCROLLBAR:
      case WM_CTLCOLORSTATIC:
      case WM_COMPAREITEM:
      case WM_VKEYTOITEM:
      case WM_CHARTOITEM:
        return static_cast<INT_PTR>(result);
    }
    SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, result);
    return TRUE;
  }

  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    if (LOWORD(wParam) == IDOK) {
      OnOK();
      return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
      OnCancel();
      return TRUE;
    }
  }
  return FALSE;
}

void HandleWaitingMessages(HWND hwnd) {
  MSG msg;
  // Input and what was posted before now; timers and paints can wait their turn.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT | PM_QS_POSTMESSAGE)) {
    if (msg.message == WM_QUIT) {
      // Not ours to take: the loop that waits for it gets it back.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    HandleMessageOf(hwnd, msg);
  }
}

}  // namespace winfw
