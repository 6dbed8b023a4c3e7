/*
 * Waits in slices of at most 50 ms, asking `done` before each one, so a change it reports is
 * noticed about one slice later.
 */
#include "programmer/plain_wait_win.h"

#include <windows.h>

namespace programmer {

void PlainWait(unsigned long milliseconds, const std::function<bool()>& done, void* wake) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (done && done()) break;
    // Unsigned subtraction stays right when the tick count wraps to 0.
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= milliseconds) break;
    const DWORD slice = milliseconds - elapsed < 50 ? milliseconds - elapsed : 50;
    if (wake) {
      WaitForSingleObject(wake, slice);
    } else {
      Sleep(slice);
    }
  }
}

}  // namespace programmer
