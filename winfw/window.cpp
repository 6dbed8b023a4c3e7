#include "winfw/window.h"

#include "base/mbcs_text_win.h"
#include "winfw/late_bound.h"
#include "winfw/paint_dc.h"

namespace winfw {

std::string WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return std::string();
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(hwnd, &text[0], length + 1);
  text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  return mbcs::ToCp936(text);
}

void SetWindowTextCp936(HWND hwnd, const std::string& text) { SetWindowTextW(hwnd, mbcs::ToWide(text).c_str()); }

void SetDlgItemTextCp936(HWND dialog, int id, const std::string& text) {
  SetDlgItemTextW(dialog, id, mbcs::ToWide(text).c_str());
}

LPARAM WideLength(const std::string& text) { return static_cast<LPARAM>(mbcs::ToWide(text).size()); }

void CenterOnOwnerOrScreen(HWND hwnd) {
  RECT area;
  HWND owner = GetWindow(hwnd, GW_OWNER);
  if (owner && IsWindowVisible(owner) && !IsIconic(owner)) {
    GetWindowRect(owner, &area);
  } else {
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &info);
    area = info.rcWork;
  }
  RECT window;
  GetWindowRect(hwnd, &window);
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  const int x = area.left + (area.right - area.left - width) / 2;
  const int y = area.top + (area.bottom - area.top - height) / 2;
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void AllowFilesFromLowerIntegrity(HWND hwnd) {
  // Windows 7 and later; on Vista an elevated program gets no drops at all.
  using AllowMessage = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
  const auto allow = LateBound<AllowMessage>("user32.dll", "ChangeWindowMessageFilterEx");
  if (!allow) return;
  constexpr DWORD kAllow = 1;               // MSGFLT_ALLOW
  constexpr UINT kCopyGlobalData = 0x0049;  // WM_COPYGLOBALDATA, which carries the dropped names
  for (UINT message : {static_cast<UINT>(WM_DROPFILES), static_cast<UINT>(WM_COPYDATA), kCopyGlobalData}) {
    allow(hwnd, message, kAllow, nullptr);
  }
}

namespace {

void ScrollToEnd(HWND edit) {
  const LPARAM end = GetWindowTextLengthW(edit);
  SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(end), end);
  SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

}  // namespace

void AddSystemMenuItems(HWND hwnd, std::initializer_list<std::pair<UINT, std::string>> items) {
  HMENU menu = GetSystemMenu(hwnd, FALSE);
  if (!menu) return;
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  for (const auto& item : items) AppendMenuW(menu, MF_STRING, item.first, mbcs::ToWide(item.second).c_str());
}

bool RegisterDialogClass(const wchar_t* name, UINT iconId, HINSTANCE instance) {
  const auto icon = [&](int metric) {
    const int size = GetSystemMetrics(metric);
    return iconId ? static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(iconId), IMAGE_ICON, size, size,
                                                  LR_DEFAULTCOLOR | LR_SHARED))
                  : nullptr;
  };
  WNDCLASSEXW windowClass = {sizeof windowClass};
  windowClass.style = CS_DBLCLKS | CS_SAVEBITS;
  windowClass.lpfnWndProc = DefDlgProcW;
  windowClass.cbWndExtra = DLGWINDOWEXTRA;
  windowClass.hInstance = instance;
  windowClass.hIcon = icon(SM_CXICON);
  windowClass.hIconSm = icon(SM_CXSMICON);
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.lpszClassName = name;
  return RegisterClassExW(&windowClass) != 0;
}

SmallIcon::~SmallIcon() {
  if (icon_) DestroyIcon(icon_);
}

void SmallIcon::Show(HWND hwnd, UINT id) {
  int size = GetSystemMetrics(SM_CXSMICON);
  using GetDpi = UINT(WINAPI*)(HWND);
  using MetricsForDpi = int(WINAPI*)(int, UINT);
  const auto getDpi = LateBound<GetDpi>("user32.dll", "GetDpiForWindow");
  const auto metrics = LateBound<MetricsForDpi>("user32.dll", "GetSystemMetricsForDpi");
  if (getDpi && metrics) size = metrics(SM_CXSMICON, getDpi(hwnd));
  if (size == GetSystemMetrics(SM_CXSMICON) && GetClassLongPtrW(hwnd, GCLP_HICONSM)) {
    // Back to the class's icon, drawn for this size.
    if (icon_) {
      SendMessageW(hwnd, WM_SETICON, ICON_SMALL, 0);
      DestroyIcon(icon_);
      icon_ = nullptr;
    }
    return;
  }
  const HICON icon = static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
  if (!icon) return;
  SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  if (icon_) DestroyIcon(icon_);
  icon_ = icon;
}

bool PaintMinimizedIcon(HWND hwnd, HICON icon) {
  if (!IsIconic(hwnd)) return false;
  PaintDC dc(hwnd);
  SendMessageW(hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.Hdc()), 0);
  RECT client;
  GetClientRect(hwnd, &client);
  const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
  DrawIcon(dc.Hdc(), x, y, icon);
  return true;
}

PaintingHeld::PaintingHeld(HWND hwnd) : hwnd_(hwnd), held_(IsWindowVisible(hwnd) != FALSE) {
  // What WM_SETREDRAW does on Windows. After that message Wine's edit control
  // still paints its scroll bars at once; with the style cleared it does not.
  if (held_) SetWindowLongPtrW(hwnd_, GWL_STYLE, GetWindowLongPtrW(hwnd_, GWL_STYLE) & ~WS_VISIBLE);
}

PaintingHeld::~PaintingHeld() {
  if (!held_) return;
  SetWindowLongPtrW(hwnd_, GWL_STYLE, GetWindowLongPtrW(hwnd_, GWL_STYLE) | WS_VISIBLE);
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
}

void EnableHeld(HWND control, bool enable) {
  const PaintingHeld held(control);
  EnableWindow(control, enable);
}

void SetTextKeepingPlace(HWND edit, const std::string& text, std::size_t keepInView, std::size_t unchanged) {
  // One paint for the change, not one per change of a scroll bar: under Wine
  // those cost a few ms each, and a run's result line waits behind them.
  const PaintingHeld held(edit);
  SCROLLINFO bar = {};
  bar.cbSize = sizeof bar;
  bar.fMask = SIF_ALL;
  const bool following =
      !GetScrollInfo(edit, SB_VERT, &bar) || bar.nPage == 0 || bar.nPos + static_cast<int>(bar.nPage) > bar.nMax;
  const LRESULT firstLine = SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  DWORD selStart = 0, selEnd = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));

  if (unchanged > 0 && unchanged <= text.size()) {
    // A position past the end is the end, whatever the edit counts in.
    SendMessageW(edit, EM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(mbcs::ToWide(text.substr(unchanged)).c_str()));
  } else {
    SetWindowTextCp936(edit, text);
  }

  if (keepInView != std::string::npos) {
    ScrollToEnd(edit);
    // The result line stays in view when the help after it is long.
    const LRESULT keptLine = SendMessageW(edit, EM_LINEFROMCHAR, WideLength(text.substr(0, keepInView)), 0);
    const LRESULT top = SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
    if (top > keptLine) SendMessageW(edit, EM_LINESCROLL, 0, keptLine - top);
  } else if (following) {
    ScrollToEnd(edit);
  } else {
    SendMessageW(edit, EM_SETSEL, selStart, selEnd);
    const LRESULT top = SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
    SendMessageW(edit, EM_LINESCROLL, 0, firstLine - top);
  }
}

}  // namespace winfw
