// The Windows side of the fixes offered after a failed write: avrdude.conf
// beside the program, the question for each fix, the AskFixes setting, and
// what Windows knows about a USBasp that avrdude could not open.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "programmer/avrdude_conf.h"
#include "programmer/fix_session.h"
#include "programmer/known_failures.h"

// avrdude.conf beside the program (and so beside avrdude.exe), read on first
// need; no parts when it is missing, unreadable or malformed.
class AvrdudeConfBesideProgram {
 public:
  // The parts, when `findings` tell of a chip of another part and the file reads.
  const programmer::AvrdudeConf* For(const std::vector<programmer::FailureFinding>& findings);

 private:
  bool read_ = false;
  std::optional<programmer::AvrdudeConf> conf_;
};

struct FixAnswer {
  bool yes = false;
  std::size_t picked = 0;   // OtherPart: the part chosen
  bool stopAsking = false;  // "不再询问" was ticked
};

// Asks `question` about the run of `entry`, in a dialog owned by `owner`.
FixAnswer AskAboutFix(HWND owner, const programmer::FixQuestion& question, const std::string& entry);

// config.ini's AskFixes: read at each failure, so the production dialog's box counts at once.
bool AsksFixes(const std::string& iniPath);
void StopAskingFixes(const std::string& iniPath);

// Which case a USBasp that avrdude could not find is, from SetupAPI, said in Chinese.
std::string UsbaspDriverCaseText();
