// The race between the tool's exit and the end of its output: once the tool
// has exited, a pipe that something it started still holds open is taken as
// ended after it has stayed quiet for a while, or it would hold the run forever.
#pragma once

#include <cstdint>

namespace programmer {

class ExitQuiet {
 public:
  // Output was read, or is waiting: a sign of life, even after the exit.
  void SignOfLife() { quiet_ = false; }
  // One look at a pipe with nothing waiting, at `nowMs` of a 32-bit
  // millisecond clock that wraps (GetTickCount): whether the output counts as ended by quiet.
  bool EndedAt(bool exited, std::uint32_t nowMs);

 private:
  bool quiet_ = false;  // quiet since the exit, or since the last sign of life after it
  std::uint32_t quietSince_ = 0;
};

}  // namespace programmer
