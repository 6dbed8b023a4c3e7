/*
 * Reads and writes one USBasp name in config.ini under a key derived from the serial number; a
 * serial that yields no key is neither read nor written.
 */
#include "app/given_usbasp_names.h"

#include "settings/settings_file.h"
#include "settings/usbasp_names.h"

std::string GivenUsbaspName(const std::string& iniPath, const std::string& serial) {
  const std::string key = settings::UsbaspNameKey(serial);
  if (key.empty()) return std::string();
  return settings::UsbaspNameFromValue(settings::ReadValue(iniPath, settings::kSectionUsbasp, key.c_str(), ""))
      .value_or(std::string());
}

bool KeepUsbaspName(const std::string& iniPath, const std::string& serial, const std::string& typed) {
  const std::string key = settings::UsbaspNameKey(serial);
  if (key.empty()) return false;
  std::string name;
  // Only spaces or tabs count as empty: the cleaning check is skipped and an empty value
  // overwrites the old name.
  if (typed.find_first_not_of(" \t") != std::string::npos) {
    const std::optional<std::string> clean = settings::CleanUsbaspName(typed);
    if (!clean) return false;
    name = *clean;
  }
  return settings::WriteValue(iniPath, settings::kSectionUsbasp, key.c_str(), name);
}
