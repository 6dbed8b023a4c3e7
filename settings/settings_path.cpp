#include "settings/settings_path.h"

#include <cstdint>

#include "base/ascii_case.h"
#include "base/module_path.h"

namespace settings {

std::string SettingsPathForModule(const std::string& modulePath, mbcs::LeadByteTest isLead) {
  return mbcs::FolderOf(modulePath, isLead) + "\\" + kSettingsFileName;
}

std::string InstanceKey(const std::string& iniPath) {
  // FNV-1a: short, stable across runs and builds, and spread well enough for a name.
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : iniPath) {
    hash ^= static_cast<unsigned char>(ascii::Lower(c));
    hash *= 1099511628211ULL;
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string key(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) key[static_cast<std::size_t>(i)] = kDigits[hash & 0xF];
  return key;
}

}  // namespace settings
