// The quiet window after the tool's exit, in literal milliseconds: a pipe that
// a grandchild holds ends the run 2 s after the last sign of life, and not before.
#include "programmer/exit_quiet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Look {
  std::uint32_t at;
  bool exited;
  bool output;  // output was there at this look: a sign of life
  bool ended;
};

TEST(ExitQuietTest, TheOutputEndsTwoSecondsAfterTheLastSignOfLifeAfterTheExit) {
  const struct {
    const char* what;
    std::vector<Look> looks;
  } cases[] = {
      {"a tool that runs is never cut off, however quiet",
       {{0, false, false, false}, {5000, false, false, false}, {600000, false, false, false}}},
      {"quiet from the exit on", {{100, true, false, false}, {2099, true, false, false}, {2100, true, false, true}}},
      {"output after the exit starts the quiet afresh",
       {{100, true, false, false},
        {1500, true, true, false},
        {1600, true, false, false},
        {3599, true, false, false},
        {3600, true, false, true}}},
      {"output before the exit does not shorten it",
       {{50, false, true, false}, {100, true, false, false}, {2099, true, false, false}, {2100, true, false, true}}},
      {"a clock that wraps",
       {{0xFFFFFF00U, true, false, false}, {0x6CFU, true, false, false}, {0x6D0U, true, false, true}}},
      {"a clock that reads 0 at the first quiet look",
       {{0, true, false, false}, {1999, true, false, false}, {2000, true, false, true}}},
  };
  for (const auto& c : cases) {
    programmer::ExitQuiet quiet;
    for (const Look& look : c.looks) {
      bool ended = false;
      if (look.output) {
        quiet.SignOfLife();
      } else {
        ended = quiet.EndedAt(look.exited, look.at);
      }
      EXPECT_EQ(ended, look.ended) << c.what << ", at " << look.at;
    }
  }
}

}  // namespace
