#include "programmer/tool_file_names_win.h"

#include <windows.h>

#include "base/mbcs_text_win.h"
#include "base/number_text.h"

namespace programmer {

namespace {

bool SystemHolds(const std::wstring& name) { return mbcs::ToSystemExactly(name).has_value(); }

std::wstring ShortName(const std::wstring& name) {
  const DWORD size = GetShortPathNameW(name.c_str(), nullptr, 0);
  if (size == 0) return std::wstring();
  std::wstring shortName(size, L'\0');
  const DWORD length = GetShortPathNameW(name.c_str(), &shortName[0], size);
  shortName.resize(length < size ? length : 0);
  return shortName;
}

// A folder of this process only, so that two copies of Burnlark never share a copy.
std::wstring CopyFolder() {
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return std::wstring();
  std::wstring folder(temp, length);
  // A user whose name the system's code page cannot hold has such a temporary folder too.
  if (!SystemHolds(folder)) folder = ShortName(folder);
  if (folder.empty() || !SystemHolds(folder)) return std::wstring();
  if (folder.back() != L'\\') folder += L'\\';
  return folder + L"Burnlark-" + mbcs::ToWide(numtext::Decimal(GetCurrentProcessId()));
}

}  // namespace

ToolFileName PassableFileName(const std::string& given, const std::string& copyName) {
  ToolFileName name{given, given, ToolFileName::Way::AsGiven};
  const std::wstring wide = mbcs::ToWide(given);
  if (given.empty() || SystemHolds(wide)) return name;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return name;
  const std::wstring shortName = ShortName(wide);
  if (!shortName.empty() && SystemHolds(shortName)) {
    name.passed = mbcs::ToCp936(shortName);
    name.way = ToolFileName::Way::ShortName;
    return name;
  }
  const std::wstring folder = CopyFolder();
  if (folder.empty()) return name;
  name.passed = mbcs::ToCp936(folder + L"\\" + mbcs::ToWide(copyName));
  name.way = ToolFileName::Way::Copy;
  return name;
}

bool ToolFileCopies::Make(const std::vector<ToolFileName>& names) {
  Remove();
  bool made = true;
  for (const ToolFileName& name : names) {
    if (name.way != ToolFileName::Way::Copy) continue;
    const std::wstring to = mbcs::ToWide(name.passed);
    CreateDirectoryW(to.substr(0, to.rfind(L'\\')).c_str(), nullptr);
    if (CopyFileW(mbcs::ToWide(name.given).c_str(), to.c_str(), FALSE)) {
      made_.push_back(to);
    } else {
      made = false;
    }
  }
  return made;
}

void ToolFileCopies::Remove() {
  for (const std::wstring& copy : made_) {
    DeleteFileW(copy.c_str());
    RemoveDirectoryW(copy.substr(0, copy.rfind(L'\\')).c_str());
  }
  made_.clear();
}

}  // namespace programmer
