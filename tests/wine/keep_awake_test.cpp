// What Windows is told to keep awake, through a recorder in place of SetThreadExecutionState.
#include "winfw/keep_awake.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<EXECUTION_STATE> told;

EXECUTION_STATE WINAPI Record(EXECUTION_STATE state) {
  told.push_back(state);
  return ES_CONTINUOUS;
}

TEST(KeepAwakeTest, WindowsIsToldOfEachChangeAndLetGoAtTheEnd) {
  using What = winfw::KeepAwake::What;
  told.clear();
  {
    winfw::KeepAwake awake(Record);
    awake.Keep(What::Nothing);
    EXPECT_TRUE(told.empty()) << "nothing was asked, so nothing is let go of";
    awake.Keep(What::System);
    awake.Keep(What::System);
    awake.Keep(What::SystemAndDisplay);
    awake.Keep(What::Nothing);
    awake.Keep(What::SystemAndDisplay);
  }
  const std::vector<EXECUTION_STATE> expected = {
      ES_CONTINUOUS | ES_SYSTEM_REQUIRED, ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED, ES_CONTINUOUS,
      ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED, ES_CONTINUOUS};
  EXPECT_EQ(told, expected);
}

}  // namespace
