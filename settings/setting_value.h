// One key of a config.ini section and the text it is to hold.
#pragma once

#include <string>

namespace settings {

struct SettingValue {
  const char* key;
  std::string value;
};

}  // namespace settings
