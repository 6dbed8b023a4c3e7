#include "app/read_back_files.h"

#include "base/module_path.h"
#include "base/mbcs_text_win.h"
#include "base/number_text.h"
#include "programmer/tool_file_names_win.h"
#include "resources/resource.h"
#include "winfw/app.h"

std::string ReadBackFiles::MakeTemp(File& file, const std::string& target, const char* suffix) {
  const std::string folder = mbcs::FolderOf(target, mbcs::IsLeadByteCp936);
  file.target = target;
  // A name of this process alone, new each time: an older file of that name is never overwritten.
  const std::string stem = folder + "\\~burnlark-read-" + numtext::Decimal(GetCurrentProcessId()) + "-";
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::wstring temp = mbcs::ToWide(stem + numtext::Decimal(GetTickCount() + attempt) + suffix);
    HANDLE made = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS) continue;
      return winfw::FormatResourceStrings(IDS_READ_TEMP_FAILED,
                                          {numtext::Decimal(error), winfw::SystemErrorText(error), folder});
    }
    CloseHandle(made);
    file.temp = temp;
    // avrdude reads its arguments in the system's code page: a folder it
    // cannot be given by name is reached by the file's short name, or not at all.
    const programmer::ToolFileName name = programmer::PassableFileName(mbcs::ToCp936(temp), "");
    if (name.way == programmer::ToolFileName::Way::Copy) {
      return winfw::FormatResourceString(IDS_READ_FOLDER_NOT_PASSABLE, folder);
    }
    file.passed = name.passed;
    return std::string();
  }
  return winfw::FormatResourceStrings(
      IDS_READ_TEMP_FAILED, {numtext::Decimal(ERROR_FILE_EXISTS), winfw::SystemErrorText(ERROR_FILE_EXISTS), folder});
}

std::string ReadBackFiles::Prepare(const std::string& flash, const std::string& eeprom) {
  Discard();
  std::string refusal = MakeTemp(flash_, flash, ".hex");
  if (refusal.empty()) refusal = MakeTemp(eeprom_, eeprom, ".eep");
  if (!refusal.empty()) Discard();
  return refusal;
}

std::string ReadBackFiles::Keep() {
  std::string failures;
  for (File* file : {&flash_, &eeprom_}) {
    if (file->temp.empty()) continue;
    // One rename in the same folder: the target is the old file or the new one, never half of either.
    if (!MoveFileExW(file->temp.c_str(), mbcs::ToWide(file->target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      const DWORD error = GetLastError();
      failures += winfw::FormatResourceStrings(IDS_READ_KEEP_FAILED,
                                               {file->target, numtext::Decimal(error), winfw::SystemErrorText(error),
                                                mbcs::ToCp936(file->temp)}) +
                  "\r\n";
    }
    file->temp.clear();
  }
  if (!failures.empty()) failures.resize(failures.size() - 2);
  return failures;
}

void ReadBackFiles::Discard() {
  for (File* file : {&flash_, &eeprom_}) {
    if (!file->temp.empty()) DeleteFileW(file->temp.c_str());
    file->temp.clear();
  }
}
