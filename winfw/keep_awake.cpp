#include "winfw/keep_awake.h"

namespace winfw {

void KeepAwake::Keep(What what) {
  if (what == what_) return;
  what_ = what;
  // ES_CONTINUOUS alone lets go of what was asked before.
  EXECUTION_STATE state = ES_CONTINUOUS;
  if (what != What::Nothing) state |= ES_SYSTEM_REQUIRED;
  if (what == What::SystemAndDisplay) state |= ES_DISPLAY_REQUIRED;
  set_(state);
}

}  // namespace winfw
