// Hands-free writing: between writes avrdude runs only to read the chip's
// signature (a poll, which writes nothing), and what the polls find decides
// when the next chip is written. Each poll is read from its exit status and
// the known failures in its output, never from the wording of anything else.
#pragma once

#include <string>
#include <string_view>

#include "programmer/run_engine.h"

namespace programmer {

// About twice a second; a missing USBasp is looked for less often, since each
// look costs avrdude a USB bus scan.
inline constexpr unsigned long kPollPeriodMs = 500;
inline constexpr unsigned long kNoProgrammerPollPeriodMs = 2000;

struct PollReading {
  enum class Finding {
    ChipPresent,   // the selected part answered
    NoChip,        // the target does not answer, or answers with a blank signature
    WrongChip,     // a chip of another part
    NoProgrammer,  // no USBasp avrdude can open
    Held,          // the USBasp is there, but another program held it at that moment
    Unrecognised,  // anything else: the user must see what the tool said
  };
  Finding finding = Finding::Unrecognised;
  // WrongChip: the part avrdude named, or else its signature as read ("1E 91 0A"); may be empty.
  std::string part;
};

// `output` is everything the poll wrote.
PollReading ReadPoll(const RunOutcome& outcome, std::string_view output);

class ChipWatch {
 public:
  // What the status line says while waiting.
  enum class Shown { WaitingForRemoval, WaitingForChip, WrongChip, NoProgrammer };
  enum class Action {
    Poll,      // poll again after `PollPeriodMs`
    Write,     // a chip of the selected part sits in the socket: write it
    PassOver,  // a chip of another part sits in the socket: log it, do not write it
    GiveUp,    // a poll found something this cannot judge: stop waiting
  };

  // Starts after a write: the chip just written is still in the socket.
  ChipWatch() : last_(PollReading::Finding::ChipPresent) {}
  // Starts with no write before it, as each socket's line does when several
  // USBasps are attached: a chip already in the socket is the next one.
  struct FirstChip {};
  explicit ChipWatch(FirstChip) : waitingForChip_(true) {}

  // Takes the next poll's reading. A chip is taken as gone, or as there, only
  // when two polls in a row agree: a chip pushed into its socket touches
  // some contacts before all of them. A poll that cannot be judged ends the
  // waiting only when the next one cannot either.
  Action Next(const PollReading& reading);
  // After the write that Next asked for: the written chip is still in the socket.
  void Written();

  Shown Showing() const;
  // The part of the chip passed over, while Showing() is WrongChip.
  const std::string& PassedOverPart() const { return passedOver_; }
  // From one poll's start to the next one's; 0: the next poll starts at once.
  unsigned long PollPeriodMs() const { return noProgrammer_ ? kNoProgrammerPollPeriodMs : atOnce_ ? 0 : kPollPeriodMs; }

 private:
  bool waitingForChip_ = false;  // else waiting for the chip in the socket to be taken away
  bool noProgrammer_ = false;
  bool atOnce_ = false;  // the last reading was a change, to be looked at again at once
  // The last reading and how many polls in a row found it.
  PollReading::Finding last_ = PollReading::Finding::Unrecognised;
  int streak_ = 0;
  std::string passedOver_;  // not empty while a chip of another part waits to be taken away
};

}  // namespace programmer
