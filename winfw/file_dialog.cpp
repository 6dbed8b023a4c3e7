#include "winfw/file_dialog.h"

#include <commdlg.h>

#include <vector>

#include "base/mbcs_text_win.h"

namespace winfw {
namespace {

class CurrentFolderKept {
 public:
  CurrentFolderKept() {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    folder_.resize(size);
    folder_.resize(size ? GetCurrentDirectoryW(size, &folder_[0]) : 0);
  }
  ~CurrentFolderKept() {
    if (!folder_.empty()) SetCurrentDirectoryW(folder_.c_str());
  }
  CurrentFolderKept(const CurrentFolderKept&) = delete;
  CurrentFolderKept& operator=(const CurrentFolderKept&) = delete;

 private:
  std::wstring folder_;
};

}  // namespace

FileDialog::FileDialog(HWND owner, const char* defaultExtension, const std::string& fileName, DWORD flags,
                       const std::string& filter)
    : owner_(owner), defaultExtension_(defaultExtension), filter_(filter), flags_(flags) {
  for (char& c : filter_) {
    if (c == '|') c = '\0';
  }
  initialName_ = fileName.substr(0, MAX_PATH - 1);
}

// The wide dialog, so that a name outside the ANSI code page is seen for what it is.
INT_PTR FileDialog::DoModal(bool save) {
  const std::wstring filter = mbcs::ToWide(filter_);
  const std::wstring defaultExtension = mbcs::ToWide(defaultExtension_ ? defaultExtension_ : "");
  std::vector<wchar_t> buffer(MAX_PATH, L'\0');
  const std::wstring initial = mbcs::ToWide(initialName_).substr(0, buffer.size() - 1);
  initial.copy(buffer.data(), initial.size());
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner_;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrDefExt = defaultExtension_ ? defaultExtension.c_str() : nullptr;
  const std::wstring title = mbcs::ToWide(title_);
  ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
  // No hook and no template: with either, Windows Vista and later fall back
  // to the old dialog without search box, address bar or Quick access.
  ofn.Flags = flags_ | OFN_EXPLORER | OFN_ENABLESIZING;
  // Windows' open dialog moves the current folder to the picked file's, and
  // OFN_NOCHANGEDIR does not stop it: the program and every tool it starts
  // would then hold that folder open, and a USB stick could not be ejected.
  const CurrentFolderKept keepFolder;
  if (!(save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn))) return IDCANCEL;
  fileName_ = buffer.data();
  return IDOK;
}

}  // namespace winfw
