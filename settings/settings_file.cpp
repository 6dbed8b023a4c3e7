#include "settings/settings_file.h"

#include <windows.h>

#include <cstring>

#include "base/mbcs_text_win.h"
#include "settings/ini_text.h"
#include "winfw/file_bytes.h"
#include "winfw/handle.h"

namespace settings {

namespace {

// config.ini is hand-edited and small; a file far larger is not ours to rewrite.
constexpr std::size_t kLargestFile = 16u << 20;

// The profile calls read a file with a byte-order mark as Unicode, and write
// it back so: a config.ini saved by an editor as "Unicode" or "UTF-8 with
// BOM" keeps working, and keeps its form.
enum class Form { Bytes, Utf8, Utf16 };

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
constexpr char kUtf16Mark[] = "\xFF\xFE";

struct IniFile {
  bool present = false;
  bool readable = true;  // false: there, but not to be read, so not to be written over
  Form form = Form::Bytes;
  std::string text;  // code page 936, as the program holds texts
};

IniFile Load(const std::string& iniPath) {
  IniFile file;
  DWORD error = 0;
  const std::optional<std::string> bytes = winfw::ReadWholeFile(iniPath, kLargestFile, error);
  if (!bytes) {
    file.readable = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return file;
  }
  file.present = true;
  if (bytes->compare(0, 3, kUtf8Mark) == 0) {
    file.form = Form::Utf8;
    file.text = mbcs::ToCp936(mbcs::FromUtf8(bytes->substr(3)));
  } else if (bytes->compare(0, 2, kUtf16Mark) == 0) {
    file.form = Form::Utf16;
    std::wstring wide((bytes->size() - 2) / 2, L'\0');
    std::memcpy(&wide[0], bytes->data() + 2, wide.size() * sizeof(wchar_t));  // Windows is little-endian
    file.text = mbcs::ToCp936(wide);
  } else {
    file.text = *bytes;
  }
  return file;
}

std::string Stored(const IniFile& file) {
  if (file.form == Form::Utf8) return kUtf8Mark + mbcs::ToUtf8(mbcs::ToWide(file.text));
  if (file.form == Form::Bytes) return file.text;
  const std::wstring wide = mbcs::ToWide(file.text);
  return kUtf16Mark + std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
}

// Whole or not at all: the new text goes to a file beside the old one, onto
// the disk, and then takes the old one's place in one step, so that a power
// cut leaves one or the other. ReplaceFileW gives the new file the old one's
// security, attributes and short name. A program that holds the file for a
// moment (an antivirus, a sync tool) gets a second to let go.
bool Store(const std::string& iniPath, const std::string& bytes) {
  const std::wstring path = mbcs::ToWide(iniPath);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // Made read-only, the file is kept as it is: Windows' own writing refuses it too.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  const std::wstring fresh = path + L".new";
  bool whole = false;
  {
    const winfw::Handle file(
        CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return false;
    DWORD written = 0;
    whole =
        (bytes.empty() || WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) &&
        written == bytes.size() && FlushFileBuffers(file.Get());
  }
  const bool had = attributes != INVALID_FILE_ATTRIBUTES;
  bool replace = had;
  for (int attempt = 1; whole; ++attempt) {
    if (replace ? ReplaceFileW(path.c_str(), fresh.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                : MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    const DWORD error = GetLastError();
    if (replace && (error == ERROR_FILE_NOT_FOUND || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)) {
      // The old file is gone (the second: ReplaceFileW removed it, then could
      // not rename the new one): the new one only needs its name.
      replace = false;
      continue;
    }
    if (attempt == 5 || (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
                         error != ERROR_UNABLE_TO_REMOVE_REPLACED)) {
      break;
    }
    Sleep(250);
  }
  // The old file stays as it was, and the new one goes, unless it is the one
  // copy left of the settings.
  if (replace || !had) DeleteFileW(fresh.c_str());
  return false;
}

}  // namespace

std::string ReadValue(const std::string& iniPath, const char* section, const char* key, const char* fallback) {
  return SettingsSnapshot(iniPath).Value(section, key, fallback);
}

SettingsSnapshot::SettingsSnapshot(const std::string& iniPath) : text_(Load(iniPath).text) {}

std::string SettingsSnapshot::Value(const char* section, const char* key, const char* fallback) const {
  const std::optional<std::string> value = FindIniValue(text_, section, key, mbcs::IsLeadByteCp936);
  return value ? *value : std::string(fallback ? fallback : "");
}

bool WriteValue(const std::string& iniPath, const char* section, const char* key, const std::string& value) {
  return WriteValues(iniPath, section, {{key, value}});
}

bool WriteValues(const std::string& iniPath, const char* section, const std::vector<SettingValue>& values) {
  IniFile file = Load(iniPath);
  if (!file.readable) return false;
  const std::string before = file.text;
  for (const SettingValue& setting : values) {
    if (file.present && FindIniValue(file.text, section, setting.key, mbcs::IsLeadByteCp936) == setting.value) continue;
    file.text = WithIniValue(file.text, section, setting.key, setting.value, mbcs::IsLeadByteCp936);
  }
  return (file.present && file.text == before) || Store(iniPath, Stored(file));
}

bool FlushToDisk(const std::string& iniPath) {
  // Each writing puts its text on the disk before the file takes the old
  // one's place; this makes that place, the file under its name, last too.
  const winfw::Handle file(CreateFileW(mbcs::ToWide(iniPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.IsValid() && FlushFileBuffers(file.Get()) != FALSE;
}

Remembered ReadRemembered(const std::string& iniPath) {
  const SettingsSnapshot file(iniPath);
  Remembered remembered;
  remembered.programFile = file.Value(kSectionLastPath, kKeySrcFilename, kDefaultSrcFilename);
  remembered.eepromFile = file.Value(kSectionLastPath, kKeySrcEepromFilename, kDefaultSrcEepromFilename);
  remembered.mcuTypeString = file.Value(kSectionMcuType, kKeyMcuTypeString, kDefaultMcuTypeString);
  remembered.mcuType = file.Value(kSectionMcuType, kKeyLastMcuType, kDefaultLastMcuType);
  return remembered;
}

void WriteRemembered(const std::string& iniPath, const Remembered& remembered) {
  WriteValues(iniPath, kSectionLastPath,
              {{kKeySrcFilename, remembered.programFile}, {kKeySrcEepromFilename, remembered.eepromFile}});
  WriteValue(iniPath, kSectionMcuType, kKeyLastMcuType, remembered.mcuType);
}

}  // namespace settings
