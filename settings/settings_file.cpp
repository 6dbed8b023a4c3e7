#include "settings/settings_file.h"

#include <windows.h>

#include "settings/whole_value.h"

namespace settings {

std::string ReadValue(const std::string& iniPath, const char* section, const char* key, const char* fallback) {
  return ReadWholeValue([&](char* buffer, std::size_t size) -> std::size_t {
    return GetPrivateProfileStringA(section, key, fallback, buffer, static_cast<DWORD>(size), iniPath.c_str());
  });
}

bool WriteValue(const std::string& iniPath, const char* section, const char* key, const std::string& value) {
  return WritePrivateProfileStringA(section, key, value.c_str(), iniPath.c_str()) != FALSE;
}

bool FlushToDisk(const std::string& iniPath) {
  // The profile functions' own cache first, then the file system's.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, iniPath.c_str());
  HANDLE file = CreateFileA(iniPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool flushed = FlushFileBuffers(file) != FALSE;
  CloseHandle(file);
  return flushed;
}

Remembered ReadRemembered(const std::string& iniPath) {
  Remembered remembered;
  remembered.programFile = ReadValue(iniPath, kSectionLastPath, kKeySrcFilename, kDefaultSrcFilename);
  remembered.eepromFile = ReadValue(iniPath, kSectionLastPath, kKeySrcEepromFilename, kDefaultSrcEepromFilename);
  remembered.mcuTypeString = ReadValue(iniPath, kSectionMcuType, kKeyMcuTypeString, kDefaultMcuTypeString);
  remembered.mcuType = ReadValue(iniPath, kSectionMcuType, kKeyLastMcuType, kDefaultLastMcuType);
  return remembered;
}

void WriteRemembered(const std::string& iniPath, const Remembered& remembered) {
  WriteValue(iniPath, kSectionLastPath, kKeySrcFilename, remembered.programFile);
  WriteValue(iniPath, kSectionLastPath, kKeySrcEepromFilename, remembered.eepromFile);
  WriteValue(iniPath, kSectionMcuType, kKeyLastMcuType, remembered.mcuType);
}

}  // namespace settings
