#include "settings/settings_file.h"

#include <windows.h>

#include <cstring>

#include "base/mbcs_text_win.h"
#include "settings/whole_value.h"

namespace settings {

namespace {

// The profile calls read a file without a byte-order mark in the system's
// code page and give a wide call the characters it found. Each byte of a
// single-byte code page such as 1252 is one character and comes back as the
// same byte, so the file's code page 936 bytes pass whole, as through the
// ANSI calls on a Chinese system; the path, though, goes wide, since its
// characters may not exist in the system's code page.
std::string SystemBytes(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int size =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(size > 0 ? size : 0, '\0');
  if (size > 0)
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &bytes[0], size, nullptr, nullptr);
  return bytes;
}

std::wstring Wide(const char* ascii) {
  return ascii ? std::wstring(ascii, ascii + std::strlen(ascii)) : std::wstring();
}

}  // namespace

std::string ReadValue(const std::string& iniPath, const char* section, const char* key, const char* fallback) {
  const std::wstring path = mbcs::ToWide(iniPath), wideSection = Wide(section), wideKey = Wide(key);
  // A default no file holds tells a missing key from an empty value; the
  // fallback itself is code page 936 and is given as it is.
  static const wchar_t kMissing[] = L"\x1\x2";
  bool missing = false;
  std::string value = ReadWholeValue([&](char* buffer, std::size_t size) -> std::size_t {
    std::wstring wide(size, L'\0');
    const DWORD length = GetPrivateProfileStringW(wideSection.c_str(), wideKey.c_str(), kMissing, &wide[0],
                                                  static_cast<DWORD>(size), path.c_str());
    wide.resize(length);
    missing = wide == kMissing;
    const std::string bytes = missing ? std::string() : SystemBytes(wide);
    // Cut, or too near to be sure: the reader asks again with more room.
    if (length + 2 >= size || bytes.size() + 2 >= size) return size - 1;
    std::memcpy(buffer, bytes.c_str(), bytes.size() + 1);
    return bytes.size();
  });
  return missing ? std::string(fallback ? fallback : "") : value;
}

bool WriteValue(const std::string& iniPath, const char* section, const char* key, const std::string& value) {
  const std::wstring path = mbcs::ToWide(iniPath), wideSection = Wide(section), wideKey = Wide(key);
  return WritePrivateProfileStringW(section ? wideSection.c_str() : nullptr, key ? wideKey.c_str() : nullptr,
                                    mbcs::SystemToWide(value).c_str(), path.c_str()) != FALSE;
}

bool FlushToDisk(const std::string& iniPath) {
  const std::wstring path = mbcs::ToWide(iniPath);
  // The profile functions' own cache first, then the file system's.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, path.c_str());
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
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
