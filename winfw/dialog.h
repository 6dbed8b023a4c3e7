// A modal dialog built from a template. A static procedure keeps `this` from
// WM_INITDIALOG on and forwards to small virtual handlers.
#pragma once

#include <windows.h>

#include <functional>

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

  HWND Hwnd() const { return hwnd_; }
  HWND Item(int id) const { return GetDlgItem(hwnd_, id); }

  // save = false loads the members into the controls, true saves the
  // controls' texts into the members; all of them, or only control `onlyId`.
  // Control notifications raised meanwhile are not dispatched.
  void UpdateData(bool save, int onlyId = DataExchange::kAllControls);

  void EndDialog(INT_PTR result) { ::EndDialog(hwnd_, result); }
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
};

// Keeps a dialog alive during a long operation on its thread, for
// `milliseconds` or until `done` says the wait is over: every message of the
// thread is handled as it comes, the dialog's keys included, so that nothing
// given meanwhile is left to act after the operation. A busy dialog swallows
// what would start something. `wake`, when given, ends a slice of waiting as
// soon as it is signalled.
void StayResponsive(HWND hwnd, DWORD milliseconds, const std::function<bool()>& done = nullptr, HANDLE wake = nullptr);

}  // namespace winfw
