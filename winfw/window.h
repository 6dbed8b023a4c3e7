// Small helpers for any window.
#pragma once

#include <windows.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>

namespace winfw {

// A window's text in code page 936, read through the wide call: what 936
// cannot hold comes back as '?', as it would from a Chinese system's ANSI call.
std::string WindowText(HWND hwnd);

// Sets a window's text, or a dialog item's, from code page 936 through the wide call.
void SetWindowTextCp936(HWND hwnd, const std::string& text);
void SetDlgItemTextCp936(HWND dialog, int id, const std::string& text);

// Where a window's wide text, of which `text` is the start, is at the end of
// `text`: the characters an edit control counts in, not bytes.
LPARAM WideLength(const std::string& text);

// Centres `hwnd` over its owner, or over the work area of its monitor when it
// has no owner to be seen.
void CenterOnOwnerOrScreen(HWND hwnd);

// Lets Explorer's drops, and a later start's WM_COPYDATA, reach `hwnd` when
// the program runs as administrator: they come from processes of lower
// integrity, whose messages Windows drops otherwise.
void AllowFilesFromLowerIntegrity(HWND hwnd);

// Adds a separator and `items` (id, text) to the window's system menu.
void AddSystemMenuItems(HWND hwnd, std::initializer_list<std::pair<UINT, std::string>> items);

// Registers a dialog template's CLASS: the dialog manager's own, with icon
// resource `iconId` (none for 0) as the class's big and small icons. A window
// that has its icons from birth is spared two WM_SETICONs, each of which has
// Wine's X11 driver rebuild the window's icon (1.5 ms a time at start-up).
// The class belongs to `instance`, the module whose templates name it.
bool RegisterDialogClass(const wchar_t* name, UINT iconId, HINSTANCE instance = GetModuleHandleW(nullptr));

// The small icon of a window's title bar, loaded at the size the window's
// DPI asks for: the 16-pixel image at 100 %, not the 32-pixel one shrunk.
// Its class's small icon serves at the system's DPI.
class SmallIcon {
 public:
  SmallIcon() = default;
  ~SmallIcon();
  SmallIcon(const SmallIcon&) = delete;
  SmallIcon& operator=(const SmallIcon&) = delete;

  // Loads icon resource `id` for `hwnd`'s DPI and sets it; again after a DPI change.
  void Show(HWND hwnd, UINT id);

 private:
  HICON icon_ = nullptr;
};

// Draws `icon` in the middle of a minimised window, for a WM_PAINT; false
// when the window is not minimised and paints as usual.
bool PaintMinimizedIcon(HWND hwnd, HICON icon);

// Holds a window's painting back while it lives, then has it painted once,
// frame and all. Wine paints an edit's scroll bars at once at every change of
// its text, a few ms each; held back, they are painted with the text.
class PaintingHeld {
 public:
  explicit PaintingHeld(HWND hwnd);
  ~PaintingHeld();
  PaintingHeld(const PaintingHeld&) = delete;
  PaintingHeld& operator=(const PaintingHeld&) = delete;

 private:
  HWND hwnd_;
  bool held_;
};

// Enables or disables a control with its painting held: under Wine each
// control paints at once when enabled, and the dialog enables several at the
// end of a run, while the user waits for its result.
void EnableHeld(HWND control, bool enable);

// Sets a read-only multiline edit's text. A reader who has scrolled up keeps
// his place; otherwise the view follows the end. `keepInView`, unless npos,
// is an offset that stays in view while the end is shown. When the edit holds
// the first `unchanged` bytes of `text` already, only the rest is added: a
// long output grows without being laid out again at every refresh. The edit
// is painted once, after the change.
void SetTextKeepingPlace(HWND edit, const std::string& text, std::size_t keepInView, std::size_t unchanged = 0);

}  // namespace winfw
