#include "programmer/run_engine.h"

#include <utility>

#include "programmer/run_timing.h"

namespace programmer {

RunEngine::RunEngine(ToolProcess& tool, RunObserver& observer, RunWait wait, OutputAssembler assembler,
                     int memoriesWritten)
    : tool_(tool),
      observer_(observer),
      wait_(std::move(wait)),
      assembler_(std::move(assembler)),
      progress_(memoriesWritten) {}

bool RunEngine::Start(const std::string& command) {
  started_ = std::chrono::steady_clock::now();
  outcome_.start = tool_.Begin(command);
  if (outcome_.start.start != ToolProcess::Start::Started) {
    outcome_.ending = RunOutcome::Ending::NotStarted;
    outcome_.took = std::chrono::steady_clock::now() - started_;
    observer_.Finished(outcome_);
    return false;
  }
  running_ = true;
  return true;
}

const RunOutcome& RunEngine::Run() {
  using namespace run_timing;
  if (!running_) return outcome_;
  // Until the tool exits its exit wakes every wait; after it, nothing is left to pace.
  const auto wake = [this] { return tool_.Exited() ? nullptr : tool_.Process(); };
  char buffer[kReadChunk];
  unsigned long heldAfterExit = 0;  // ms looked for the pipe's end since the exit
  while (!stopRequested_) {
    std::size_t taken = 0;
    while (taken < kMaxBytesPerRefresh) {
      const std::size_t got = tool_.ReadAvailable(buffer, kReadChunk);
      if (got == 0) break;
      progress_.Feed(std::string_view(buffer, got));
      assembler_.Append(buffer, got, output_);
      taken += got;
    }
    if (taken > 0 && tool_.Exited() && tool_.OutputEnded()) break;
    // After the exit the pipe ends a few ms later, once what the tool started
    // lets go of it: the words read meanwhile wait for that, so that they come
    // with the result in one refresh, and are shown on their own only when the
    // pipe stays open.
    const bool hold = tool_.Exited() && heldAfterExit < kHoldAfterExit;
    if (taken > 0 && !hold) {
      ReportOutput();
      wait_(
          kPauseBetweenReads, [this] { return stopRequested_ || tool_.Exited() || tool_.OutputEnded(); }, wake());
    } else if (tool_.OutputEnded()) {
      break;
    } else if (tool_.Exited()) {
      if (!hold && output_.size() > reported_) ReportOutput();
      wait_(
          kIdleAfterExit, [this] { return stopRequested_; }, nullptr);
      heldAfterExit += kIdleAfterExit;
    } else {
      wait_(
          kIdleSlice, [this] { return stopRequested_; }, wake());
    }
  }
  // The tool has let go of the pipe; its exit follows at once, unless it lingers.
  if (!stopRequested_ && !tool_.Exited()) {
    wait_(
        kExitGrace, [this] { return stopRequested_ || tool_.Exited(); }, tool_.Process());
  }
  Finish();
  return outcome_;
}

void RunEngine::Stop() {
  if (!running_ || stopRequested_) return;
  tool_.Terminate();
  stopRequested_ = true;
}

void RunEngine::ReportOutput() {
  observer_.OutputAdded(std::string_view(output_).substr(reported_));
  reported_ = output_.size();
  observer_.Progress(progress_.Permille());
}

void RunEngine::Finish() {
  running_ = false;
  assembler_.Finish(output_);
  outcome_.lastOutput = output_.substr(reported_);
  reported_ = output_.size();
  if (stopRequested_) {
    outcome_.ending = RunOutcome::Ending::Stopped;
  } else if (!tool_.Exited()) {
    outcome_.ending = RunOutcome::Ending::StillRuns;
    // Lingering after closing its output, it may still hold the USBasp that
    // the next run needs: it is ended.
    tool_.Terminate();
  } else {
    outcome_.ending = RunOutcome::Ending::Exited;
    outcome_.exitCode = tool_.ExitCode();
    outcome_.endedByQuiet = tool_.EndedByQuiet();
  }
  const bool failed = outcome_.ending == RunOutcome::Ending::StillRuns ||
                      (outcome_.ending == RunOutcome::Ending::Exited && outcome_.exitCode != 0);
  if (failed) outcome_.findings = FindKnownFailures(output_);
  outcome_.took = std::chrono::steady_clock::now() - started_;
  observer_.Finished(outcome_);
}

}  // namespace programmer
