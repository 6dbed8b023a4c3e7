// The Windows side of the fixes offered after a failed write: avrdude.conf
// beside the program, the question for each fix, the AskFixes setting, and
// what Windows knows about a USBasp that avrdude could not open.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/avrdude_conf_beside.h"
#include "line/operator_line.h"
#include "programmer/avrdude_conf.h"
#include "programmer/fix_session.h"
#include "programmer/known_failures.h"

// Asks `question` about the run of `entry`, in a dialog owned by `owner`;
// `check`: the run read, verified, erased or identified the chip instead of writing it.
line::FixAnswer AskAboutFix(HWND owner, const programmer::FixQuestion& question, const std::string& entry,
                            programmer::ChipCheck check = programmer::ChipCheck::None);

// What the line asks about fixes: config.ini's AskFixes, read at each failure
// so that the production dialog's box counts at once, and avrdude.conf.
class FixAdviceBesideProgram final : public line::FixAdvice {
 public:
  explicit FixAdviceBesideProgram(std::string iniPath) : iniPath_(std::move(iniPath)) {}
  bool AsksFixes() override;
  void StopAskingFixes() override;
  const programmer::AvrdudeConf* PartsFor(const std::vector<programmer::FailureFinding>& findings) override {
    return conf_.For(findings);
  }

 private:
  std::string iniPath_;
  AvrdudeConfBesideProgram conf_;
};

// Which case a USBasp that avrdude could not find is, from SetupAPI, said in Chinese.
std::string UsbaspDriverCaseText();
