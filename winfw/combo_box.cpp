#include "winfw/combo_box.h"

#include "base/mbcs_text_win.h"
#include "winfw/window.h"

namespace winfw {

int ComboBox::AddString(const std::string& text) {
  return static_cast<int>(SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(mbcs::ToWide(text).c_str())));
}

int ComboBox::SelectExact(const std::string& text) {
  const LRESULT index = SendMessageW(hwnd_, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(mbcs::ToWide(text).c_str()));
  return static_cast<int>(SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(index), 0));
}

std::string ComboBox::GetText() const { return WindowText(hwnd_); }

}  // namespace winfw
