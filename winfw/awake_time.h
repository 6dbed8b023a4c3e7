// A clock for timing hangs: a tool that was silent while the computer slept
// (a laptop's lid closed mid-write) has not hung for that time.
#pragma once

#include <cstdint>

namespace winfw {

// Milliseconds the computer has been awake since it started; where Windows
// cannot say (Vista), milliseconds since it started, sleep included.
std::uint64_t AwakeMillis();

}  // namespace winfw
