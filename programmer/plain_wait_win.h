// The run engine's wait where no window needs to stay alive (the tests and the
// bench): the same slices as a dialog's wait, with no messages to handle.
#pragma once

#include <functional>

namespace programmer {

// A RunWait: up to `milliseconds`, until `done` says so; a signalled `wake`
// ends a slice early.
void PlainWait(unsigned long milliseconds, const std::function<bool()>& done, void* wake);

}  // namespace programmer
