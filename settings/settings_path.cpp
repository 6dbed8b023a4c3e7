#include "settings/settings_path.h"

#include "base/module_path.h"

namespace settings {

std::string SettingsPathForModule(const std::string& modulePath, mbcs::LeadByteTest isLead) {
  return mbcs::FolderOf(modulePath, isLead) + "\\" + kSettingsFileName;
}

}  // namespace settings
