// The ways a user can end the program, for every test of what an ending does.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/dialog_driver.h"
#include "resource.h"

struct EndingWay {
  const char* name;
  void (*end)(driver::Burnlark&);
};

// A logoff: Windows asks, tells the answer, and ends the process itself; the
// dialog gets no close request on the way.
inline void LogOff(driver::Burnlark& a) {
  LRESULT allowed = 0;
  EXPECT_TRUE(a.SendToDialog(WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, 10000, &allowed));
  EXPECT_TRUE(allowed) << "an idle Burnlark refused the logoff";
  EXPECT_TRUE(a.SendToDialog(WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, 10000));
  TerminateProcess(a.Process(), 0);
}

inline const EndingWay kEndingWays[] = {
    {"Escape", [](driver::Burnlark& a) { a.PressKey(IDC_FLASH_FILE, VK_ESCAPE); }},
    {"ExitButton", [](driver::Burnlark& a) { a.Click(IDCANCEL); }},
    {"CloseBox", [](driver::Burnlark& a) { a.CloseBox(); }},
    {"LogOff", LogOff},
};

inline std::string EndingWayName(const testing::TestParamInfo<EndingWay>& info) { return info.param.name; }
