// The running system's own ANSI code page.
#pragma once

#include "base/mbcs_text.h"

namespace mbcs {

bool IsLeadByteSystem(unsigned char byte);

}  // namespace mbcs
