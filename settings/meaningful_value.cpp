#include "settings/meaningful_value.h"

namespace settings {

std::string_view MeaningfulValue(std::string_view value) {
  value = value.substr(0, value.find(';'));
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!value.empty() && isBlank(value.front())) value.remove_prefix(1);
  while (!value.empty() && isBlank(value.back())) value.remove_suffix(1);
  return value;
}

}  // namespace settings
