// The common open-file dialog: on Windows Vista and later the modern one, with
// its search box, address bar and Quick access; it places itself.
#pragma once

#include <windows.h>

#include <string>

namespace winfw {

class FileDialog {
 public:
  // `filter` uses '|' between its parts, as in "HEX File(*.hex)|*.hex||".
  // `fileName` is the initial name, cut to what the name buffer holds.
  FileDialog(HWND owner, const char* defaultExtension, const std::string& fileName, DWORD flags,
             const std::string& filter);

  // IDOK when the user confirmed a name; IDCANCEL on cancel or any failure.
  // `save`: the save dialog, which asks before it names a file that exists.
  INT_PTR DoModal(bool save = false);
  // The caption, instead of the system's 打开 or 另存为.
  void SetTitle(const std::string& title) { title_ = title; }

  // Wide: the ANSI dialog would hand back '?' for a character outside the code page.
  const std::wstring& PathName() const { return fileName_; }

 private:
  HWND owner_;
  const char* defaultExtension_;
  std::string filter_;
  DWORD flags_;
  std::string initialName_;
  std::string title_;
  std::wstring fileName_;
};

}  // namespace winfw
