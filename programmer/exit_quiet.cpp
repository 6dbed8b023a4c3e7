#include "programmer/exit_quiet.h"

#include "programmer/run_timing.h"

namespace programmer {

bool ExitQuiet::EndedAt(bool exited, std::uint32_t nowMs) {
  if (!exited) return false;
  if (!quiet_) {
    quiet_ = true;
    quietSince_ = nowMs;
  }
  return static_cast<std::uint32_t>(nowMs - quietSince_) >= run_timing::kQuietAfterExit;
}

}  // namespace programmer
