// The questions after one click on "写芯片": a failed run may be followed by a
// fix the user accepts and a run with the fixed entry, and so on, until a run
// succeeds, the user says no, or nothing is left to offer. A slower clock that
// made a run succeed is offered to be kept in the MCU list.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/mbcs_text.h"
#include "programmer/avrdude_conf.h"
#include "programmer/fix_offer.h"
#include "programmer/known_failures.h"

namespace programmer {

struct FixQuestion {
  enum class Kind {
    None,         // nothing to ask: the click's work is done
    SlowerClock,  // run again with `entry`, a slower clock (`option`)
    OtherPart,    // run again with one of `parts`, the chip found on the programmer
    KeepEntry,    // `entry` worked with a slower clock: add it to the MCU list
  };
  Kind kind = Kind::None;
  std::string entry;           // SlowerClock: the entry to run; KeepEntry: the entry to keep
  std::string option;          // SlowerClock: the clock option ("-B 32")
  std::vector<AvrPart> parts;  // OtherPart: one to offer, or several to pick one from
};

class FixSession {
 public:
  // `entry`: the MCU entry the click ran.
  FixSession(std::string entry, mbcs::LeadByteTest isLead);

  // The entry the last run used.
  const std::string& Entry() const { return entry_; }

  // What to ask after the run of Entry() ended. `conf` may be null (no avrdude.conf).
  FixQuestion AfterRun(bool succeeded, const std::vector<FailureFinding>& findings, std::string_view output,
                       const AvrdudeConf* conf);

  // The user said yes to `question` (SlowerClock or OtherPart; for OtherPart,
  // part `picked`): returns the entry of the next run, which becomes Entry().
  // A part's entry is its id alone. A KeepEntry question needs no run: "".
  std::string Accept(const FixQuestion& question, std::size_t picked = 0);

 private:
  std::string entry_;
  mbcs::LeadByteTest isLead_;
  bool clockChanged_ = false;       // Entry() has a clock the user's entry did not have
  std::vector<std::string> parts_;  // the parts run so far: never offered again
};

}  // namespace programmer
