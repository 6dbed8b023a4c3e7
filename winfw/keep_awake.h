// Keeps Windows from sleeping, and the display from turning off, while the
// program asks for it: an unattended line must not lose the USBasp's power
// to sleep mid-write, nor hide its status from the operator.
#pragma once

#include <windows.h>

namespace winfw {

class KeepAwake {
 public:
  enum class What { Nothing, System, SystemAndDisplay };
  // The call that tells Windows; a test puts a recorder in its place.
  using SetState = EXECUTION_STATE(WINAPI*)(EXECUTION_STATE);
  explicit KeepAwake(SetState set = SetThreadExecutionState) : set_(set) {}
  // Lets go of what was asked.
  ~KeepAwake() { Keep(What::Nothing); }
  KeepAwake(const KeepAwake&) = delete;
  KeepAwake& operator=(const KeepAwake&) = delete;

  // Tells Windows only when what must stay awake changes.
  void Keep(What what);

 private:
  SetState set_;
  What what_ = What::Nothing;
};

}  // namespace winfw
