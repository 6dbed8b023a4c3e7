// config.ini beside the executable: key names, defaults and typed access.
// Values are code page 936 texts, as the file holds them on any system.
#pragma once

#include <string>
#include <vector>

#include "settings/setting_value.h"

namespace settings {

inline constexpr char kSectionLastPath[] = "LastPath";
inline constexpr char kKeySrcFilename[] = "SrcFilename";
inline constexpr char kKeySrcEepromFilename[] = "SrcEEPROMFilename";

inline constexpr char kSectionMcuType[] = "MCUType";
inline constexpr char kKeyMcuTypeString[] = "MCUTypeString";
inline constexpr char kKeyLastMcuType[] = "LastMCUType";

// "你的程序.hex" and "你的EEPROM.hex" in code page 936, written as bytes so the
// defaults do not depend on the compiler's execution character set.
inline constexpr char kDefaultSrcFilename[] = "\xC4\xE3\xB5\xC4\xB3\xCC\xD0\xF2.hex";
inline constexpr char kDefaultSrcEepromFilename[] =
    "\xC4\xE3\xB5\xC4"
    "EEPROM.hex";
inline constexpr char kDefaultMcuTypeString[] = "2313,m8";
inline constexpr char kDefaultLastMcuType[] = "m8";

// Missing file, section or key gives `fallback`. The value arrives whole, whatever its length.
std::string ReadValue(const std::string& iniPath, const char* section, const char* key, const char* fallback);

// The file read once, for a reader of many values: each of them as ReadValue gives it.
class SettingsSnapshot {
 public:
  explicit SettingsSnapshot(const std::string& iniPath);
  std::string Value(const char* section, const char* key, const char* fallback) const;

 private:
  std::string text_;
};

// False when it could not be written (read-only, or held by another program
// for a moment). Most callers go on regardless: a settings file that cannot
// be written must not stop the program; the serial book does not.
bool WriteValue(const std::string& iniPath, const char* section, const char* key, const std::string& value);
// Several keys of one section in one writing of the file, as one change: false when it could not be written.
bool WriteValues(const std::string& iniPath, const char* section, const std::vector<SettingValue>& values);

// Puts what was written to config.ini on the disk, past every cache: a
// power cut right after it loses nothing. False when that failed.
bool FlushToDisk(const std::string& iniPath);

// What the window brings back after a restart.
struct Remembered {
  std::string programFile;    // [LastPath] SrcFilename
  std::string eepromFile;     // [LastPath] SrcEEPROMFilename
  std::string mcuTypeString;  // [MCUType] MCUTypeString: the list
  std::string mcuType;        // [MCUType] LastMCUType: the entry picked
};
Remembered ReadRemembered(const std::string& iniPath);
// All but the list, which changes only when an entry is added to it.
void WriteRemembered(const std::string& iniPath, const Remembered& remembered);

}  // namespace settings
