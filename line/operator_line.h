// One operator's line: a click on 写芯片, the write it starts, the fixes
// offered after a failure and their writes, the hands-free watch for the next
// chip, production book-keeping, and the ways out (停止, Escape, a close, a
// logoff). It is told what happens and answers with what to do next; it knows
// nothing of windows, processes or files, so that every decision here can be
// tested on a simulated clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "programmer/avrdude_conf.h"
#include "programmer/chip_check.h"
#include "programmer/chip_watch.h"
#include "programmer/fix_session.h"
#include "programmer/known_failures.h"
#include "programmer/run_engine.h"
#include "production/production_log.h"

namespace line {

// Milliseconds of a steady clock, as the owner reads it.
using Millis = std::uint64_t;

// A write that runs longer than this without a word from the tool is taken as
// hung: avrdude's progress bars speak every few seconds even at the slowest
// clock a USBasp offers.
inline constexpr Millis kWriteSilenceLimitMs = 60000;
// A poll only reads the signature, in well under a second.
inline constexpr Millis kPollLimitMs = 20000;
// Hands-free, a write that found its USBasp held by another program for a
// moment (another line's avrdude passing by it, or one run by hand) is tried
// again after this long, so many times before it counts as failed.
inline constexpr Millis kHeldRetryMs = 300;
inline constexpr int kHeldRetries = 20;

// What one click writes: the MCU entry and the file names as the command gives them.
struct WriteRequest {
  std::string entry;
  std::string flashFile;
  std::string eepromFile;
  int memories = 0;  // the command's -U operations (0, 1 or 2)
  // The USBasp it goes to as the log names it, with several attached; "" for the only one.
  std::string usbasp = std::string();
};

// A production run as the log and the counts take it.
struct RunBooking {
  // Succeeded: avrdude exited with 0 and wrote something. NotWritten: it did
  // not start, or had nothing to write. Unknown: a serial was being written and
  // the EEPROM write may have begun, with no success known (stopped, still
  // running, hung, or failed after avrdude began writing the EEPROM): the chip
  // may hold the serial, so it is spent. Failed: anything else.
  production::RunResult result = production::RunResult::Failed;
  std::optional<std::uint32_t> exitStatus;
  std::optional<std::uint64_t> milliseconds;
  std::optional<programmer::KnownFailure> firstFailure;
  std::string usbasp;  // the write's USBasp, as its request named it
};
// `output`: all the write said; `serial`: whether it wrote a serial.
RunBooking BookingOf(const programmer::RunOutcome& outcome, int memories, std::string_view output, bool serial);

// Production mode's book-keeping, as the line needs it.
class ProductionBook {
 public:
  struct Preparation {
    std::string refusal;                  // not empty: the write must not start; the message
    std::optional<std::uint64_t> serial;  // the serial the write puts into the chip
    std::string notice;                   // shown with the write: what it did not take from config.ini
  };
  virtual bool Enabled() const = 0;
  // Hands-free: after a write, the next chip is awaited and written.
  virtual bool HandsFree() const = 0;
  // Before each write in production mode.
  virtual Preparation Prepare(const WriteRequest& request) = 0;
  // After each write that Prepare let start, however it ended. Not empty:
  // the booking could not be kept, the message says what to do; nothing more
  // may be written until the user has seen it.
  virtual std::string Finish(const RunBooking& booking) = 0;
  // Hands-free: a chip of another part was found and not written.
  virtual void PassOver(const WriteRequest& request) = 0;
  // Hands-free stopped by itself, or lost the USBasp: the operator is wanted.
  virtual void SoundAlarm() = 0;
  // A write that Prepare let start was not made at all and is tried again: it
  // is not booked, and its serial is free again.
  virtual void Withdraw(const WriteRequest&) {}

 protected:
  ~ProductionBook() = default;
};

// What the fixes offered after a failed write need from outside.
class FixAdvice {
 public:
  virtual bool AsksFixes() = 0;
  virtual void StopAskingFixes() = 0;
  // avrdude's parts, when `findings` tell of a chip of another part; may be null.
  virtual const programmer::AvrdudeConf* PartsFor(const std::vector<programmer::FailureFinding>& findings) = 0;

 protected:
  ~FixAdvice() = default;
};

struct FixAnswer {
  bool yes = false;
  std::size_t picked = 0;   // OtherPart: the part chosen
  bool stopAsking = false;  // "不再询问" was ticked
};

struct Order {
  enum class Kind {
    StartWrite,        // entry, request, serial, text (a notice): show the command and start the write
    StartCheck,        // entry, request, check: show the command and start a read-back, verify, erase or identify
    StartPoll,         // entry: start a poll; what it says is not shown
    StopRun,           // end the tool under way; its end is reported as usual
    ShowOutput,        // text, permille: the write's output since the last report, and its progress
    ShowResult,        // outcome, memories, hungMs: the write's last words, its result and help; inputs back
    ShowCheckResult,   // check, entry, outcome, text (all the run said), hungMs: a check's result; inputs back
    ShowStartFailure,  // outcome: the tool did not start
    ShowRefusal,       // text: production mode refused the write
    AskToStop,         // the close question during a write
    AskFix,            // question, entry, check: a fix after a failed run; for Identify, OtherPart picks the part
    AddMcuEntry,       // entry, check: keep it in the MCU list and select it; for Identify, the part found
    ShowWatching,      // on: 写芯片 reads 停止 and the other inputs are off, or all back
    ShowWatchStatus,   // shown, text (the part passed over), succeeded (the last write's)
    ReportPassedOver,  // text (the part found), entry
    ReportGiveUp,      // entry, outcome, text (the poll's output), hungMs: hands-free stopped by itself
    ShowIdleStatus,    // the status line between runs
    SaveSettings,      // the session ends: keep what was typed and what waits for the log
    EndProgram,        // save and end
  };
  Kind kind;
  std::string entry;
  // StartWrite: the click's request with this write's entry; its files are
  // the ones production hashed and logs, whatever the window's edits say by
  // the time a fix or the next chip is written. The line changes it no sooner
  // than the next line call that follows the write's start.
  const WriteRequest* request = nullptr;
  std::string text;
  std::optional<std::uint64_t> serial;
  int permille = 0;
  int memories = 0;
  bool on = false;
  bool succeeded = false;
  Millis hungMs = 0;  // not 0: the run was ended after this long, hung
  programmer::ChipCheck check = programmer::ChipCheck::None;
  programmer::RunOutcome outcome;
  programmer::FixQuestion question;
  programmer::ChipWatch::Shown shown = programmer::ChipWatch::Shown::WaitingForChip;

  explicit Order(Kind k) : kind(k) {}
};
using Orders = std::vector<Order>;

class OperatorLine {
 public:
  OperatorLine(ProductionBook& book, FixAdvice& fixes, mbcs::LeadByteTest isLead);

  // A run or the hands-free watch is under way: the window starts nothing else.
  bool Busy() const;
  // Nothing runs, no next chip is awaited and no fix question is open: names
  // from outside may change what the next click writes. Not the same as
  // !Busy(): while a fix question is open nothing runs, yet its 是 writes the
  // click's files.
  bool Idle() const { return phase_ == Phase::Idle; }
  // Hands-free, waiting for the next chip: 停止 and Escape still act.
  bool Watching() const;
  // A write or a poll runs.
  bool Running() const { return phase_ == Phase::Writing || phase_ == Phase::Polling; }
  // When the owner's timer is to call Timer next; nullopt: no timer.
  std::optional<Millis> NextTimer() const;
  // What must not sleep now: the system while a write runs or the next chip is
  // awaited, and the display as well while the operator works hands-free.
  enum class Awake { Nothing, System, SystemAndDisplay };
  Awake KeepAwake() const;

  // 写芯片, or 停止 while watching.
  Orders Click(const WriteRequest& request, Millis now);
  // 读出芯片, 校验, 擦除芯片 or 识别芯片: one run, and the fixes it leads to,
  // with `request`'s entry (and for ReadBack its files as targets, for Verify
  // as what to compare with). Only while idle: never during hands-free, and
  // production's book is not touched. Identify picks the part found: a
  // signature that several parts share is asked about.
  Orders Check(programmer::ChipCheck check, const WriteRequest& request, Millis now);
  // Hands-free from the first chip, without a write first: a socket's line
  // when several USBasps are attached. Nothing while the line is not idle.
  Orders Watch(const WriteRequest& request, Millis now);
  // 停止 for one of several lines: the watch ends now, or after the write
  // under way, which ends as usual.
  Orders StopWatching();
  // Cancel: Escape, or the Exit button. Ends the program when nothing runs.
  Orders Cancel(Millis now);
  // A close request while busy (the close box, Alt+F4, Escape in the output area).
  Orders Close(Millis now);

  // The run under way: what it wrote since the last report, its exit, its end.
  // A run that could not start ends with an outcome that says so.
  Orders RunOutput(std::string_view text, int permille, Millis now);
  Orders ToolExited(Millis now);
  Orders RunFinished(const programmer::RunOutcome& outcome, std::string_view output, Millis now);
  Orders Timer(Millis now);

  Orders AnswerStop(bool yes, Millis now);
  Orders AnswerFix(const FixAnswer& answer, Millis now);

  // A logoff or shutdown asks; false refuses it. Once allowed, the watch
  // starts no write or poll until the session has ended or the logoff is called off.
  bool QueryEndSession();
  // The session ends (`ending`), or the logoff was called off.
  Orders EndSession(bool ending, Millis now);

 private:
  enum class Phase { Idle, Writing, AskingFix, Polling, PollPause, Ended };
  enum class Closing { No, Asking, Agreed };

  // A click on 写芯片 or a check: its request, and the fixes its runs may offer.
  void BeginClick(const WriteRequest& request, programmer::ChipCheck check);
  void StartWrite(const std::string& entry, Orders& orders, Millis now);
  void StartPoll(Orders& orders, Millis now);
  void AfterWrite(Orders& orders, Millis now);
  void AfterClick(Orders& orders, Millis now);
  void WriteFinished(const programmer::RunOutcome& outcome, std::string_view output, Orders& orders, Millis now);
  bool TriesAgain(const programmer::RunOutcome& outcome, std::string_view output, Millis now);
  void PollFinished(const programmer::RunOutcome& outcome, std::string_view output, Orders& orders, Millis now);
  void LeaveWatch(Orders& orders);
  void ShowWatchStatus(Orders& orders);
  void End(Orders& orders);

  ProductionBook& book_;
  FixAdvice& fixes_;
  mbcs::LeadByteTest isLead_;

  Phase phase_ = Phase::Idle;
  Closing closing_ = Closing::No;
  WriteRequest request_;  // the click's, with the entry the last write used
  std::string picked_;    // the entry the click picked
  std::optional<programmer::FixSession> session_;
  std::optional<programmer::FixQuestion> question_;  // the fix asked about
  bool fixesOffered_ = false;                        // the writes of a click offer fixes; the watch's do not
  bool asking_ = false;                              // AskFixes, for the rest of the click
  std::optional<programmer::ChipWatch> watch_;
  bool lastSucceeded_ = false;
  bool leavingWatch_ = false;    // 停止 given while a poll runs
  bool stopAfterWrite_ = false;  // 停止 given to one of several lines while it writes
  bool retryWrite_ = false;      // the pause is before a write tried again, not a poll
  int heldRetries_ = 0;          // tries of this chip's write that found the USBasp held
  bool endingSession_ = false;
  bool serialWritten_ = false;                                 // the write under way puts a serial into the chip
  programmer::ChipCheck check_ = programmer::ChipCheck::None;  // the click's runs check the chip instead of writing
  // The run under way.
  bool toolExited_ = false;
  Millis runStartedAt_ = 0;
  Millis lastSignAt_ = 0;
  Millis hungMs_ = 0;
  programmer::ChipWatch::Shown shown_ = programmer::ChipWatch::Shown::WaitingForRemoval;
  Millis nextPollAt_ = 0;
  // A write that ended while the close question was open: what follows it waits for the answer.
  bool afterWriteWaits_ = false;
};

}  // namespace line
