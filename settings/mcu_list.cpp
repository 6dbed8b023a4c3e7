#include "settings/mcu_list.h"

namespace settings {

std::vector<std::string> SplitMcuTypeString(std::string& value, mbcs::LeadByteTest isLead) {
  std::vector<std::string> slots;
  slots.reserve(kMaxMcuTypes);
  std::size_t pos = mbcs::FindLastChar(value, ',', isLead);
  while (pos != std::string::npos) {
    slots.push_back(value.substr(pos + 1));
    value.resize(pos);
    pos = mbcs::FindLastChar(value, ',', isLead);
  }
  slots.push_back(value);
  return slots;
}

}  // namespace settings
