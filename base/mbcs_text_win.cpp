#include "base/mbcs_text_win.h"

#include <windows.h>

namespace mbcs {

bool IsLeadByteSystem(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }

}  // namespace mbcs
