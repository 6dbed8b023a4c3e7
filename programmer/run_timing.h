// Every timing of a run of the tool, in one place: how its output is read and
// paced, and how the race between its exit and the end of its output is settled.
#pragma once

#include <cstddef>

namespace programmer::run_timing {

// One read from the pipe.
constexpr std::size_t kReadChunk = 4095;
// A fast tool's output is taken in several reads per refresh, so that it does
// not wait 200 ms for every 4 KB; the cap keeps refreshes coming.
constexpr std::size_t kMaxBytesPerRefresh = 256 * 1024;
// The most text the window shows in one go. Under Wine an edit takes about
// 2 ms for each KB it is given, and more the more lines it holds: a flood's
// refresh of 256 KB would keep the window from answering for half a second.
constexpr std::size_t kMaxBytesPerShow = 32 * 1024;
// The pause after a refresh paces the refreshes while the tool runs.
constexpr unsigned long kPauseBetweenReads = 200;
// How long to wait for output while the tool runs and writes nothing.
constexpr unsigned long kIdleSlice = 50;
// After the tool's exit the pipe breaks at any moment: look more often.
constexpr unsigned long kIdleAfterExit = 5;
// After the tool's exit, how long what it wrote last waits for the pipe's end
// to come with the result, instead of in a refresh of its own just before it.
constexpr unsigned long kHoldAfterExit = 50;
// How long a tool that has closed its output gets to exit before the result
// says it still runs.
constexpr unsigned long kExitGrace = 1000;
// After the tool's exit, a pipe that stays quiet this long is taken as ended:
// something the tool started holds it open and would hold the run forever.
constexpr unsigned long kQuietAfterExit = 2000;

}  // namespace programmer::run_timing
