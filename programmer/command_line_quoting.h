// One word of a Windows command line, as the C runtime splits it (the
// CommandLineToArgv rules, multibyte-aware as the narrow runtime is).
#pragma once

#include <string>
#include <vector>

#include "base/mbcs_text.h"

namespace programmer {

// A word holding a blank, a tab or a double quote comes back quoted so that it
// splits into exactly itself; any other word comes back unchanged.
std::string QuoteArgument(const std::string& word, mbcs::LeadByteTest isLead);

// Splits a command line into words by the same rules, the first word included.
std::vector<std::string> SplitCommandLine(const std::string& line, mbcs::LeadByteTest isLead);

}  // namespace programmer
