// One run of the programming tool, from its start to its outcome: the paced
// reads of its output, the assembling of that output and the progress read
// from it, the race between the tool's exit and the end of its output, and
// the known failures its output tells of. The owner shows what it is told and
// lends the engine its way of waiting, so that a window keeps painting while
// a test or the bench waits plainly.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/mbcs_text.h"
#include "programmer/known_failures.h"
#include "programmer/output_assembler.h"
#include "programmer/tool_process.h"
#include "programmer/write_progress.h"

namespace programmer {

struct RunOutcome {
  enum class Ending {
    NotStarted,  // the tool could not be started: `start` says why
    Exited,      // the tool exited with `exitCode`
    StillRuns,   // the tool let go of its output but had not exited after a grace; it was ended then
    Stopped,     // the owner stopped it
  };
  Ending ending = Ending::NotStarted;
  ToolProcess::StartResult start = {ToolProcess::Start::Started, 0};
  unsigned long exitCode = 0;  // Exited
  // Exited: the output was taken as ended only because it stayed quiet after
  // the exit, since something the tool started still holds the pipe.
  bool endedByQuiet = false;
  // The tool's text that came with the end of its output, not reported as
  // added: it goes out together with the result, in one refresh.
  std::string lastOutput;
  // What the tool's output tells of a failure, for a run that did not succeed
  // (Exited with a status other than 0, or StillRuns).
  std::vector<FailureFinding> findings;
  // From the start to the outcome.
  std::chrono::steady_clock::duration took{};

  bool Succeeded() const { return ending == Ending::Exited && exitCode == 0; }
};

class RunObserver {
 public:
  // The tool's text since the last report, at each refresh while it runs.
  // Empty when the refresh brought only half a character.
  virtual void OutputAdded(std::string_view text) = 0;
  // How far the write has come, 0..1000, right after each OutputAdded.
  virtual void Progress(int permille) = 0;
  // The run is over. Reported once: by Start when the tool could not start,
  // else at the end of Run.
  virtual void Finished(const RunOutcome& outcome) = 0;

 protected:
  ~RunObserver() = default;
};

// Waits up to `milliseconds`, or until `done` (may be empty) says the wait is
// over; a signalled `wake` (may be null) ends a slice of waiting early. The
// owner's messages may be handled meanwhile, Stop included.
using RunWait = std::function<void(unsigned long milliseconds, const std::function<bool()>& done, void* wake)>;

class RunEngine {
 public:
  // `memoriesWritten`: the -U operations of the command (0, 1 or 2), for the progress.
  // `assembler` reads the tool's output in the code page it writes.
  RunEngine(ToolProcess& tool, RunObserver& observer, RunWait wait, OutputAssembler assembler, int memoriesWritten);
  RunEngine(const RunEngine&) = delete;
  RunEngine& operator=(const RunEngine&) = delete;

  // Starts the tool with `command`, the run form as shown (its line end does
  // not reach the tool). False when it could not start; Finished has then
  // been reported.
  bool Start(const std::string& command);
  // Reads the started tool's output to its end and settles the outcome;
  // Finished is reported before it returns.
  const RunOutcome& Run();
  // Ends the tool and the run at the next look; for the owner to call during
  // a wait. Nothing happens once the run is over.
  void Stop();

  // From a successful Start until Finished is reported.
  bool Running() const { return running_; }
  // Whether Stop has ended this run, or is about to: a second request needs no asking.
  bool StopRequested() const { return stopRequested_; }
  // Everything the tool wrote so far, as shown.
  const std::string& Output() const { return output_; }
  const RunOutcome& Outcome() const { return outcome_; }

 private:
  void ReportOutput();
  void Finish();

  ToolProcess& tool_;
  RunObserver& observer_;
  RunWait wait_;
  OutputAssembler assembler_;
  WriteProgress progress_;
  std::string output_;
  std::size_t reported_ = 0;  // how much of output_ has been reported as added
  RunOutcome outcome_;
  std::chrono::steady_clock::time_point started_;
  bool running_ = false;
  bool stopRequested_ = false;
};

}  // namespace programmer
