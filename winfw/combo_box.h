// A thin wrapper of a combo box control that the dialog does not own.
#pragma once

#include <windows.h>

#include <string>

namespace winfw {

class ComboBox {
 public:
  void Attach(HWND hwnd) { hwnd_ = hwnd; }
  HWND Hwnd() const { return hwnd_; }

  int AddString(const std::string& text);
  // Selects the entry that is `text`, ignoring case; with none, nothing is
  // selected. Not a prefix search: "m8" must not come back as "m8 -B 32" or "m8515".
  int SelectExact(const std::string& text);
  int GetCount() const { return static_cast<int>(SendMessageW(hwnd_, CB_GETCOUNT, 0, 0)); }
  // For a drop-down list: the selected entry's text, empty when none is selected.
  std::string GetText() const;

 private:
  HWND hwnd_ = nullptr;
};

}  // namespace winfw
