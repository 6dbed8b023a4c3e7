#include "settings/options.h"

namespace settings {

bool AsksFixes(const std::string& value) {
  const std::size_t first = value.find_first_not_of(" \t");
  if (first == std::string::npos) return true;
  const std::size_t last = value.find_last_not_of(" \t");
  return value.compare(first, last - first + 1, kAskFixesOff) != 0;
}

}  // namespace settings
