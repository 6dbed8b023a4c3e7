#include "settings/settings_file.h"

#include <windows.h>

namespace settings {

std::string ReadValue(const std::string& iniPath, const char* section, const char* key, const char* fallback) {
  char buffer[kValueBufferSize] = {};
  const DWORD length = GetPrivateProfileStringA(section, key, fallback, buffer, kValueBufferSize, iniPath.c_str());
  return std::string(buffer, length < kValueBufferSize ? length : kValueBufferSize - 1);
}

void WriteValue(const std::string& iniPath, const char* section, const char* key, const std::string& value) {
  WritePrivateProfileStringA(section, key, value.c_str(), iniPath.c_str());
}

}  // namespace settings
