// A modal dialog built from a template. A static procedure keeps `this` from
// WM_INITDIALOG on and forwards to small virtual handlers.
#pragma once

#include <windows.h>

#include "winfw/data_exchange.h"

namespace winfw {

class Dialog {
 public:
  explicit Dialog(UINT templateId) : templateId_(templateId) {}
  virtual ~Dialog() = default;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Runs the dialog, centred, until EndDialog. `owner` may be null.
  INT_PTR DoModal(HWND owner = nullptr);
  // Shows the dialog as the program's main window and runs the thread's one
  // message loop until EndDialog. Only real modal dialogs run loops of their
  // own; everything that takes time reports to this one.
  void RunAsMainWindow();

  HWND Hwnd() const { return hwnd_; }
  HWND Item(int id) const { return GetDlgItem(hwnd_, id); }

  // save = false loads the members into the controls, true saves the
  // controls' texts into the members; all of them, or only control `onlyId`.
  // Control notifications raised meanwhile are not dispatched.
  void UpdateData(bool save, int onlyId = DataExchange::kAllControls);

  void EndDialog(INT_PTR result);
  // Whether Escape is to reach the dialog as Cancel now, though busy.
  bool TakesEscapeWhileBusy() const { return Busy() && TakesCommandWhileBusy(IDCANCEL); }

 protected:
  // Runs a load exchange. The return value says whether the system should set
  // the focus to the first tab stop.
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange(DataExchange&) {}
  virtual void OnOK();      // saves and ends with IDOK
  virtual void OnCancel();  // ends with IDCANCEL
  // The derived dialog's event map; see event_map.h.
  virtual bool OnEvent(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

  // While busy, commands and close requests are swallowed, so a message
  // dispatched during a long operation cannot start another one or end the
  // dialog under it. A close request (the close box, Alt+F4) goes to
  // OnCloseWhileBusy instead; other system commands go through.
  virtual bool Busy() const { return false; }
  virtual void OnCloseWhileBusy() {}
  // The commands that still go through while busy (a button that stops the
  // operation, Cancel from Escape).
  virtual bool TakesCommandWhileBusy(UINT /*id*/) const { return false; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  UINT templateId_;
  HWND hwnd_ = nullptr;
  int exchangeDepth_ = 0;
  bool mainWindow_ = false;
};

// Handles what the main window's thread has been given and not yet handled,
// without waiting for more: before a busy dialog takes its inputs back, so
// that nothing given meanwhile acts after the busy time.
void HandleWaitingMessages(HWND hwnd);

}  // namespace winfw
