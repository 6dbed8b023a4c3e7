#include "line/operator_line.h"

#include <algorithm>

#include <chrono>
#include <utility>

#include "programmer/write_progress.h"

namespace line {

using programmer::ChipWatch;
using programmer::FixQuestion;
using programmer::RunOutcome;

namespace {

// Failures that avrdude reports before it writes anything: no programmer, no
// chip or the wrong one, a file or avrdude.conf it could not read.
bool ComesBeforeAnyWrite(programmer::KnownFailure failure) {
  using K = programmer::KnownFailure;
  return failure != K::VerifyError;
}

// A failed run that surely wrote nothing: it ended by itself, with only
// failures that come before any write, and no sign of a write. Anything else
// (a wording not known, progress hidden by -q -q, a verify error) may have
// put the serial into the chip.
bool KnownUnwritten(const RunOutcome& outcome, std::string_view output) {
  if (outcome.ending != RunOutcome::Ending::Exited || outcome.findings.empty()) return false;
  for (const programmer::FailureFinding& finding : outcome.findings) {
    if (!ComesBeforeAnyWrite(finding.kind)) return false;
  }
  return !programmer::WriteMayHaveBegun(output);
}

}  // namespace

RunBooking BookingOf(const RunOutcome& outcome, int memories, std::string_view output, bool serial) {
  using Ending = RunOutcome::Ending;
  RunBooking booked;
  if (outcome.ending == Ending::NotStarted || (outcome.Succeeded() && memories == 0)) {
    booked.result = production::RunResult::NotWritten;
  } else if (outcome.Succeeded()) {
    booked.result = production::RunResult::Succeeded;
  } else if (serial && !KnownUnwritten(outcome, output)) {
    booked.result = production::RunResult::Unknown;
  } else {
    booked.result = production::RunResult::Failed;
  }
  if (outcome.ending == Ending::Exited) booked.exitStatus = static_cast<std::uint32_t>(outcome.exitCode);
  if (outcome.ending != Ending::NotStarted) {
    booked.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(outcome.took).count();
  }
  if (!outcome.findings.empty()) booked.firstFailure = outcome.findings.front().kind;
  return booked;
}

OperatorLine::OperatorLine(ProductionBook& book, FixAdvice& fixes, mbcs::LeadByteTest isLead)
    : book_(book), fixes_(fixes), isLead_(isLead) {}

bool OperatorLine::Busy() const { return Running() || phase_ == Phase::PollPause; }

bool OperatorLine::Watching() const {
  return (phase_ == Phase::Polling || phase_ == Phase::PollPause) && !leavingWatch_ && closing_ == Closing::No;
}

std::optional<Millis> OperatorLine::NextTimer() const {
  switch (phase_) {
    case Phase::Writing:
      return hungMs_ ? std::nullopt : std::optional<Millis>(lastSignAt_ + kWriteSilenceLimitMs);
    case Phase::Polling:
      return hungMs_ ? std::nullopt : std::optional<Millis>(runStartedAt_ + kPollLimitMs);
    case Phase::PollPause:
      // A logoff allowed: nothing starts until it is called off.
      return endingSession_ ? std::nullopt : std::optional<Millis>(nextPollAt_);
    default:
      return std::nullopt;
  }
}

OperatorLine::Awake OperatorLine::KeepAwake() const {
  if (!Busy()) return Awake::Nothing;
  return watch_ ? Awake::SystemAndDisplay : Awake::System;
}

Orders OperatorLine::Click(const WriteRequest& request, Millis now) {
  Orders orders;
  if (Watching()) {
    // The button reads 停止.
    LeaveWatch(orders);
    return orders;
  }
  if (phase_ != Phase::Idle) return orders;
  BeginClick(request, programmer::ChipCheck::None);
  StartWrite(request.entry, orders, now);
  return orders;
}

void OperatorLine::BeginClick(const WriteRequest& request, programmer::ChipCheck check) {
  request_ = request;
  picked_ = request.entry;
  session_.emplace(request.entry, isLead_);
  fixesOffered_ = true;
  asking_ = true;
  watch_.reset();
  check_ = check;
}

Orders OperatorLine::Check(programmer::ChipCheck check, const WriteRequest& request, Millis now) {
  Orders orders;
  if (phase_ != Phase::Idle || check == programmer::ChipCheck::None) return orders;
  BeginClick(request, check);
  StartWrite(request.entry, orders, now);
  return orders;
}

Orders OperatorLine::Watch(const WriteRequest& request, Millis now) {
  Orders orders;
  if (phase_ != Phase::Idle) return orders;
  request_ = request;
  picked_ = request.entry;
  session_.emplace(request.entry, isLead_);
  check_ = programmer::ChipCheck::None;
  // No one is at this socket to answer a question: no fix is offered.
  fixesOffered_ = false;
  asking_ = false;
  lastSucceeded_ = false;
  stopAfterWrite_ = false;
  watch_.emplace(programmer::ChipWatch::FirstChip{});
  Order watching(Order::Kind::ShowWatching);
  watching.on = true;
  orders.push_back(std::move(watching));
  ShowWatchStatus(orders);
  StartPoll(orders, now);
  return orders;
}

Orders OperatorLine::StopWatching() {
  Orders orders;
  if (Watching()) {
    LeaveWatch(orders);
  } else if (watch_ && phase_ == Phase::Writing) {
    stopAfterWrite_ = true;
  }
  return orders;
}

Orders OperatorLine::Cancel(Millis) {
  Orders orders;
  if (closing_ == Closing::Asking) return orders;
  if (Watching()) {
    // Escape while the next chip is awaited stops the waiting, as 停止 does.
    LeaveWatch(orders);
  } else if (phase_ == Phase::Idle || phase_ == Phase::AskingFix) {
    End(orders);
  }
  return orders;
}

Orders OperatorLine::Close(Millis) {
  Orders orders;
  // While the close question is open a second request asks nothing more.
  if (closing_ == Closing::Asking) return orders;
  switch (phase_) {
    case Phase::Idle:
    case Phase::AskingFix:
    case Phase::PollPause:
      // Nothing is being written: the window closes without a question.
      End(orders);
      break;
    case Phase::Polling:
      closing_ = Closing::Agreed;
      orders.emplace_back(Order::Kind::StopRun);
      break;
    case Phase::Writing:
      if (closing_ != Closing::No) break;  // asked already, or agreed
      if (!toolExited_ && check_ != programmer::ChipCheck::None && check_ != programmer::ChipCheck::Erase) {
        // A read, a verify or an identify changes nothing on the chip: it is stopped without a question.
        closing_ = Closing::Agreed;
        orders.emplace_back(Order::Kind::StopRun);
        break;
      }
      if (toolExited_) {
        // The result is on its way: nothing is left to stop or to ask about,
        // so the close goes ahead once it is in.
        closing_ = Closing::Agreed;
        break;
      }
      closing_ = Closing::Asking;
      orders.emplace_back(Order::Kind::AskToStop);
      break;
    case Phase::Ended:
      break;
  }
  return orders;
}

Orders OperatorLine::AnswerStop(bool yes, Millis now) {
  Orders orders;
  if (closing_ != Closing::Asking) return orders;
  if (yes) {
    closing_ = Closing::Agreed;
    if (Running()) {
      orders.emplace_back(Order::Kind::StopRun);
    } else {
      End(orders);
    }
    return orders;
  }
  closing_ = Closing::No;
  if (afterWriteWaits_) {
    afterWriteWaits_ = false;
    AfterWrite(orders, now);
  }
  return orders;
}

Orders OperatorLine::RunOutput(std::string_view text, int permille, Millis now) {
  Orders orders;
  if (!Running()) return orders;
  lastSignAt_ = now;
  if (phase_ == Phase::Writing) {
    Order shown(Order::Kind::ShowOutput);
    shown.text = std::string(text);
    shown.permille = permille;
    orders.push_back(std::move(shown));
  }
  return orders;
}

Orders OperatorLine::ToolExited(Millis now) {
  if (Running()) {
    toolExited_ = true;
    lastSignAt_ = now;
  }
  return {};
}

Orders OperatorLine::Timer(Millis now) {
  Orders orders;
  const std::optional<Millis> due = NextTimer();
  if (!due || now < *due) return orders;
  if (phase_ == Phase::PollPause && retryWrite_) {
    retryWrite_ = false;
    StartWrite(request_.entry, orders, now);
  } else if (phase_ == Phase::PollPause) {
    StartPoll(orders, now);
  } else if (Running()) {
    // A tool that hangs must not hold the operator: it is ended, and its end says why.
    hungMs_ = now - (phase_ == Phase::Writing ? lastSignAt_ : runStartedAt_);
    orders.emplace_back(Order::Kind::StopRun);
  }
  return orders;
}

Orders OperatorLine::RunFinished(const RunOutcome& outcome, std::string_view output, Millis now) {
  Orders orders;
  if (phase_ == Phase::Writing) {
    WriteFinished(outcome, output, orders, now);
  } else if (phase_ == Phase::Polling) {
    PollFinished(outcome, output, orders, now);
  }
  return orders;
}

bool OperatorLine::TriesAgain(const RunOutcome& outcome, std::string_view output, Millis now) {
  const bool held = std::any_of(outcome.findings.begin(), outcome.findings.end(), [](const auto& finding) {
    return finding.kind == programmer::KnownFailure::ProgrammerBusy;
  });
  if (!held || !watch_ || !KnownUnwritten(outcome, output) || heldRetries_ >= kHeldRetries || closing_ != Closing::No ||
      endingSession_ || stopAfterWrite_) {
    heldRetries_ = 0;
    return false;
  }
  ++heldRetries_;
  book_.Withdraw(request_);
  retryWrite_ = true;
  phase_ = Phase::PollPause;
  nextPollAt_ = now + kHeldRetryMs;
  return true;
}

void OperatorLine::WriteFinished(const RunOutcome& outcome, std::string_view output, Orders& orders, Millis now) {
  using Ending = RunOutcome::Ending;
  const Millis hungMs = hungMs_;
  hungMs_ = 0;
  if (!hungMs && TriesAgain(outcome, output, now)) return;
  std::string unbooked;
  const bool check = check_ != programmer::ChipCheck::None;
  if (book_.Enabled() && !check) {
    RunBooking booking = BookingOf(outcome, request_.memories, output, serialWritten_);
    booking.usbasp = request_.usbasp;
    unbooked = book_.Finish(booking);
  }
  if (outcome.ending == Ending::NotStarted) {
    phase_ = Phase::Idle;
    Order failed(Order::Kind::ShowStartFailure);
    failed.outcome = outcome;
    orders.push_back(std::move(failed));
    if (closing_ == Closing::Agreed) End(orders);
    closing_ = Closing::No;
    return;
  }
  if (outcome.ending == Ending::Stopped && !hungMs) {
    // Stopped only on the way out: a close agreed to, or the session's end.
    End(orders);
    return;
  }
  phase_ = Phase::AskingFix;  // nothing runs; what follows the write decides
  Order result(check ? Order::Kind::ShowCheckResult : Order::Kind::ShowResult);
  result.outcome = outcome;
  result.memories = request_.memories;
  result.hungMs = hungMs;
  result.check = check_;
  result.entry = request_.entry;
  if (check) result.text = std::string(output);
  orders.push_back(std::move(result));
  lastSucceeded_ = outcome.Succeeded();

  if (closing_ == Closing::Agreed) {
    // A close asked for once nothing was left to stop: it goes ahead now.
    End(orders);
    return;
  }
  if (!unbooked.empty()) {
    // The line stops here: no fix, no next chip, until the user has seen why.
    Order refused(Order::Kind::ShowRefusal);
    refused.text = unbooked;
    orders.push_back(std::move(refused));
    phase_ = Phase::Idle;
    watch_.reset();
    return;
  }
  const bool identify = check_ == programmer::ChipCheck::Identify;
  const bool asks = fixesOffered_ && asking_ && fixes_.AsksFixes();
  // Identify: the parts with the signature found are the answer, not a fix.
  // Every part that has it counts, not only the one avrdude names ("probably
  // t2313" is as true of t2313a): one is picked at once, several are asked about.
  std::vector<programmer::AvrPart> found;
  if (identify && !outcome.Succeeded()) {
    if (const programmer::AvrdudeConf* conf = fixes_.PartsFor(outcome.findings)) {
      found = programmer::OtherPartCandidates("", output, *conf);
    }
  }
  if (found.size() == 1) {
    Order pick(Order::Kind::AddMcuEntry);
    pick.entry = found.front().id;
    pick.check = check_;
    orders.push_back(std::move(pick));
  } else if (found.size() > 1) {
    FixQuestion question;
    question.kind = FixQuestion::Kind::OtherPart;
    question.parts = std::move(found);
    question_ = std::move(question);
  } else if (asks) {
    // The transcript holds the signature line that a wrong chip's offer reads.
    FixQuestion question =
        session_->AfterRun(outcome.Succeeded(), outcome.findings, output, fixes_.PartsFor(outcome.findings));
    using QKind = FixQuestion::Kind;
    // In production the program file and the serials belong to the part picked: a
    // chip of another part is not switched to, it is the wrong chip. A read,
    // verify or erase is not switched either: the user picked the part whose
    // files these are; only a slower clock is offered.
    const bool keep =
        question.kind == QKind::SlowerClock ||
        (!check && (question.kind == QKind::KeepEntry || (question.kind == QKind::OtherPart && !book_.Enabled())));
    if (keep) question_ = std::move(question);
  }
  if (closing_ == Closing::Asking) {
    // The close question is open: its answer decides whether anything follows.
    afterWriteWaits_ = true;
    return;
  }
  AfterWrite(orders, now);
}

void OperatorLine::AfterWrite(Orders& orders, Millis now) {
  if (question_) {
    Order ask(Order::Kind::AskFix);
    ask.question = *question_;
    ask.entry = session_->Entry();
    ask.check = check_;
    orders.push_back(std::move(ask));
    return;
  }
  AfterClick(orders, now);
}

Orders OperatorLine::AnswerFix(const FixAnswer& answer, Millis now) {
  Orders orders;
  if (phase_ != Phase::AskingFix || !question_) return orders;
  const FixQuestion question = std::move(*question_);
  question_.reset();
  if (answer.stopAsking) {
    fixes_.StopAskingFixes();
    asking_ = false;
  }
  if (!answer.yes) {
    AfterClick(orders, now);
    return orders;
  }
  if (question.kind == FixQuestion::Kind::KeepEntry) {
    Order keep(Order::Kind::AddMcuEntry);
    keep.entry = question.entry;
    orders.push_back(std::move(keep));
    AfterClick(orders, now);
    return orders;
  }
  const std::string next = session_->Accept(question, answer.picked);
  if (next.empty()) {
    AfterClick(orders, now);
    return orders;
  }
  if (question.kind == FixQuestion::Kind::OtherPart) {
    Order keep(Order::Kind::AddMcuEntry);
    keep.entry = next;
    keep.check = check_;
    orders.push_back(std::move(keep));
    // Identified: nothing more to run.
    if (check_ == programmer::ChipCheck::Identify) {
      AfterClick(orders, now);
      return orders;
    }
  }
  StartWrite(next, orders, now);
  return orders;
}

// The click's writes are over. Hands-free goes on with the entry picked, or
// with the slower clock that made this click's last write succeed; never
// with a clock that did not work.
void OperatorLine::AfterClick(Orders& orders, Millis now) {
  fixesOffered_ = false;
  if (stopAfterWrite_) {
    stopAfterWrite_ = false;
    phase_ = Phase::Idle;
    watch_.reset();
    Order watching(Order::Kind::ShowWatching);
    watching.on = false;
    orders.push_back(std::move(watching));
    return;
  }
  // A check never starts the hands-free watch.
  if (!book_.Enabled() || !book_.HandsFree() || check_ != programmer::ChipCheck::None) {
    phase_ = Phase::Idle;
    return;
  }
  if (!watch_ && !lastSucceeded_) request_.entry = picked_;
  if (watch_) {
    watch_->Written();
  } else {
    watch_.emplace();
  }
  Order watching(Order::Kind::ShowWatching);
  watching.on = true;
  orders.push_back(std::move(watching));
  ShowWatchStatus(orders);
  StartPoll(orders, now);
}

void OperatorLine::StartWrite(const std::string& entry, Orders& orders, Millis now) {
  request_.entry = entry;
  std::optional<std::uint64_t> serial;
  std::string notice;
  if (book_.Enabled() && check_ == programmer::ChipCheck::None) {
    // The files are hashed as they are now, and a serial is marked in flight
    // before anything runs; a setting that cannot be used stops it here.
    ProductionBook::Preparation prepared = book_.Prepare(request_);
    if (!prepared.refusal.empty()) {
      phase_ = Phase::Idle;
      Order refused(Order::Kind::ShowRefusal);
      refused.text = std::move(prepared.refusal);
      orders.push_back(std::move(refused));
      return;
    }
    serial = prepared.serial;
    notice = std::move(prepared.notice);
  }
  serialWritten_ = serial.has_value();
  phase_ = Phase::Writing;
  toolExited_ = false;
  hungMs_ = 0;
  runStartedAt_ = lastSignAt_ = now;
  Order write(check_ == programmer::ChipCheck::None ? Order::Kind::StartWrite : Order::Kind::StartCheck);
  write.check = check_;
  write.entry = entry;
  write.request = &request_;
  write.serial = serial;
  write.text = std::move(notice);
  write.memories = request_.memories;
  orders.push_back(std::move(write));
}

void OperatorLine::StartPoll(Orders& orders, Millis now) {
  if (endingSession_) {
    phase_ = Phase::PollPause;
    return;
  }
  phase_ = Phase::Polling;
  toolExited_ = false;
  hungMs_ = 0;
  runStartedAt_ = lastSignAt_ = now;
  // Polls follow each other start to start.
  nextPollAt_ = now + watch_->PollPeriodMs();
  Order poll(Order::Kind::StartPoll);
  poll.entry = request_.entry;
  orders.push_back(std::move(poll));
}

void OperatorLine::PollFinished(const RunOutcome& outcome, std::string_view output, Orders& orders, Millis now) {
  const Millis hungMs = hungMs_;
  hungMs_ = 0;
  if (closing_ == Closing::Agreed) {
    // Closed while waiting: nothing was being written, so nothing was asked.
    End(orders);
    return;
  }
  if (leavingWatch_) {
    phase_ = Phase::PollPause;
    LeaveWatch(orders);
    return;
  }
  // A poll that hung is a reading that cannot be judged: one alone is not trusted.
  const ChipWatch::Action action =
      watch_->Next(hungMs ? programmer::PollReading{} : programmer::ReadPoll(outcome, output));
  switch (action) {
    case ChipWatch::Action::Write:
      // A logoff under way: no write may start before Windows ends the program.
      if (endingSession_) break;
      {
        Order watching(Order::Kind::ShowWatching);
        watching.on = false;
        orders.push_back(std::move(watching));
        StartWrite(request_.entry, orders, now);
      }
      return;
    case ChipWatch::Action::Poll:
      break;
    case ChipWatch::Action::PassOver: {
      book_.PassOver(request_);
      Order passed(Order::Kind::ReportPassedOver);
      passed.text = watch_->PassedOverPart();
      passed.entry = request_.entry;
      orders.push_back(std::move(passed));
      break;
    }
    case ChipWatch::Action::GiveUp: {
      // What avrdude said goes in view, with its help, as after a write.
      Order gaveUp(Order::Kind::ReportGiveUp);
      gaveUp.entry = request_.entry;
      gaveUp.outcome = outcome;
      gaveUp.text = std::string(output);
      gaveUp.hungMs = hungMs;
      orders.push_back(std::move(gaveUp));
      Order watching(Order::Kind::ShowWatching);
      watching.on = false;
      orders.push_back(std::move(watching));
      phase_ = Phase::Idle;
      watch_.reset();
      book_.SoundAlarm();
      return;
    }
  }
  const bool lostProgrammer =
      watch_->Showing() == ChipWatch::Shown::NoProgrammer && shown_ != ChipWatch::Shown::NoProgrammer;
  if (lostProgrammer) book_.SoundAlarm();
  ShowWatchStatus(orders);
  // A missing USBasp is looked for less often.
  nextPollAt_ = runStartedAt_ + watch_->PollPeriodMs();
  if (now >= nextPollAt_) {
    StartPoll(orders, now);
  } else {
    phase_ = Phase::PollPause;
  }
}

void OperatorLine::LeaveWatch(Orders& orders) {
  if (phase_ == Phase::Polling) {
    // The poll under way ends first; its end finishes the leaving.
    if (!leavingWatch_) {
      leavingWatch_ = true;
      orders.emplace_back(Order::Kind::StopRun);
    }
    return;
  }
  leavingWatch_ = false;
  retryWrite_ = false;
  heldRetries_ = 0;
  phase_ = Phase::Idle;
  watch_.reset();
  Order watching(Order::Kind::ShowWatching);
  watching.on = false;
  orders.push_back(std::move(watching));
  orders.emplace_back(Order::Kind::ShowIdleStatus);
}

void OperatorLine::ShowWatchStatus(Orders& orders) {
  shown_ = watch_->Showing();
  Order status(Order::Kind::ShowWatchStatus);
  status.shown = shown_;
  status.text = watch_->PassedOverPart();
  status.succeeded = lastSucceeded_;
  orders.push_back(std::move(status));
}

bool OperatorLine::QueryEndSession() {
  // A read, verify or identify may be cut short: it changes nothing on the chip.
  const bool changesChip = check_ == programmer::ChipCheck::None || check_ == programmer::ChipCheck::Erase;
  if (phase_ == Phase::Writing && changesChip) return false;
  endingSession_ = true;
  return true;
}

Orders OperatorLine::EndSession(bool ending, Millis now) {
  Orders orders;
  endingSession_ = ending;
  if (!ending) {
    // Called off: the polls go on where they stopped.
    if (phase_ == Phase::PollPause && nextPollAt_ < now) nextPollAt_ = now;
    return orders;
  }
  if (phase_ == Phase::Ended) return orders;
  // Windows ends the program after this; the tool must not go on writing alone.
  orders.emplace_back(Order::Kind::SaveSettings);
  if (Running()) {
    closing_ = Closing::Agreed;
    orders.emplace_back(Order::Kind::StopRun);
  }
  return orders;
}

void OperatorLine::End(Orders& orders) {
  phase_ = Phase::Ended;
  closing_ = Closing::No;
  orders.emplace_back(Order::Kind::EndProgram);
}

}  // namespace line
