/*
 * Finds a form of a file name that the system's code page can hold: the name as given, else its
 * short name, else a copy in a folder of this process. PassableFileName only decides and creates
 * nothing; ToolFileCopies::Make has to run before a name marked as a copy is used, and Remove
 * deletes what Make recorded. RemoveLeftoversOfEndedRuns clears entries of processes that no
 * longer exist.
 */
#include "programmer/tool_file_names_win.h"

#include <windows.h>
#include <shellapi.h>

#include "base/mbcs_text_win.h"
#include "programmer/run_leftovers.h"

namespace programmer {

namespace {

bool SystemHolds(const std::wstring& name) { return mbcs::ToSystemExactly(name).has_value(); }

std::wstring ShortName(const std::wstring& name) {
  // This call returns the size with the terminating null, the next one the length without it. A
  // length not below `size` means the path no longer fitted; that and a failure both give an empty
  // name.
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
  return folder + mbcs::ToWide(CopyFolderName(GetCurrentProcessId()));
}

}  // namespace

ToolFileName PassableFileName(const std::string& given, const std::string& copyName) {
  ToolFileName name{given, given, ToolFileName::Way::AsGiven};
  const std::wstring wide = mbcs::ToWide(given);
  if (given.empty() || SystemHolds(wide)) return name;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  // The ways below need an existing file: a missing one has no short name, and CopyFileW copies no
  // folders.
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

std::optional<CopyFailure> ToolFileCopies::Make(const std::vector<ToolFileName>& names) {
  Remove();
  for (const ToolFileName& name : names) {
    if (name.way != ToolFileName::Way::Copy) continue;
    const std::wstring to = mbcs::ToWide(name.passed);
    // Fails without harm when an earlier copy already made the folder; if it is really missing,
    // CopyFileW fails and reports it.
    CreateDirectoryW(to.substr(0, to.rfind(L'\\')).c_str(), nullptr);
    if (!CopyFileW(mbcs::ToWide(name.given).c_str(), to.c_str(), FALSE)) {
      // The error is read before Remove, whose own calls can overwrite it.
      const CopyFailure failure{name.given, GetLastError()};
      Remove();
      return failure;
    }
    made_.push_back(to);
  }
  return std::nullopt;
}

void ToolFileCopies::Remove() {
  for (const std::wstring& copy : made_) {
    DeleteFileW(copy.c_str());
    // Fails while the folder still holds another copy, so the pass that deletes the last one
    // removes it.
    RemoveDirectoryW(copy.substr(0, copy.rfind(L'\\')).c_str());
  }
  made_.clear();
}

void RemoveLeftoversOfEndedRuns(const std::wstring& programFolder) {
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  for (const std::wstring& folder : {std::wstring(temp, length <= MAX_PATH ? length : 0), programFolder + L"\\"}) {
    // File names match in any case, so one pattern finds both the "Burnlark-" folders and the
    // "burnlark-serial-" images.
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"burnlark-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      const std::optional<std::uint32_t> owner =
          LeftoverOwner(mbcs::ToCp936(found.cFileName), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
      if (!owner) continue;
      // Only a process that no longer exists: a live one is another Burnlark at work.
      const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *owner);
      if (process) CloseHandle(process);
      // OpenProcess gives this error for an id that no process has. Another one, such as access
      // denied, can mean a live process, so the entry stays.
      if (process || GetLastError() != ERROR_INVALID_PARAMETER) continue;
      // A folder with what it holds; the shell's call takes a list ending in an empty name.
      const std::wstring path = folder + found.cFileName + L'\0';
      SHFILEOPSTRUCTW remove = {};
      remove.wFunc = FO_DELETE;
      remove.pFrom = path.c_str();
      remove.fFlags = FOF_NO_UI;
      SHFileOperationW(&remove);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
}

}  // namespace programmer
