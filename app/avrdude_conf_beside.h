// avrdude.conf beside the program (and so beside avrdude.exe), read on first
// need; no parts when it is missing, unreadable or malformed.
#pragma once

#include <optional>
#include <vector>

#include "programmer/avrdude_conf.h"
#include "programmer/known_failures.h"

class AvrdudeConfBesideProgram {
 public:
  // The parts, when `findings` tell of a chip of another part and the file reads.
  const programmer::AvrdudeConf* For(const std::vector<programmer::FailureFinding>& findings);
  // The parts, when the file reads.
  const programmer::AvrdudeConf* Parts();

 private:
  bool read_ = false;
  std::optional<programmer::AvrdudeConf> conf_;
};
