// What the main window says after a read-back, verify, erase or identify: the
// result line and help after the tool's output, and the status line.
#pragma once

#include <cstddef>
#include <string>

#include "app/run_texts.h"
#include "line/chip_check_verdict.h"
#include "programmer/chip_check.h"
#include "programmer/run_engine.h"

struct CheckShown {
  programmer::ChipCheck check = programmer::ChipCheck::None;
  line::CheckVerdict verdict;
  std::string entry;        // the MCU entry the run used
  std::string flashSaved;   // ReadBack: where the files now are
  std::string eepromSaved;  //
  std::string keepFailure;  // ReadBack: why the files read could not take their names; empty when they did
};

// Appends the result line and the help after the run's output; returns where the result line starts.
std::size_t AppendCheckResult(std::string& output, const programmer::RunOutcome& outcome, line::Millis hungMs,
                              const CheckShown& shown);
StatusLine CheckStatus(const programmer::RunOutcome& outcome, line::Millis hungMs, const CheckShown& shown);
// "1E 91 0A".
std::string SignatureText(const programmer::DeviceSignature& signature);
