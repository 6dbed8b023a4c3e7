#include "settings/options.h"

#include "settings/meaningful_value.h"

namespace settings {

bool AsksFixes(const std::string& value) { return MeaningfulValue(value) != kAskFixesOff; }

}  // namespace settings
