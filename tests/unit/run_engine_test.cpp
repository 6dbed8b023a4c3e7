// The run engine against a tool played on a clock: what the owner is shown and
// when, how the end of the output and the tool's exit are settled, and a stop.
// The clock moves only inside the engine's waits, so times here are exact.
#include "programmer/run_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "programmer/run_timing.h"

namespace {

using programmer::RunOutcome;
using programmer::ToolProcess;
using Ending = RunOutcome::Ending;

// What the tool does at a millisecond: writes bytes, exits, lets go of the
// pipe (with what it started), or has its output taken as ended by quiet.
struct Step {
  std::string write;
  std::optional<unsigned long> exit;
  bool release = false;
  bool quiet = false;
};

Step Out(std::string text) { return {std::move(text), std::nullopt, false, false}; }
// Its exit ends the output: nothing it started holds the pipe.
Step ExitWith(unsigned long code) { return {"", code, true, false}; }
// It exits while something it started holds the pipe.
Step ExitHeld(unsigned long code) { return {"", code, false, false}; }
// It closes its output, or what it started lets go of the pipe.
Step LetGo() { return {"", std::nullopt, true, false}; }
// The pipe has stayed quiet after the exit long enough to count as ended.
Step QuietEnd() { return {"", std::nullopt, false, true}; }

class ClockTool final : public ToolProcess {
 public:
  explicit ClockTool(std::multimap<long, Step> steps) : steps_(std::move(steps)) { Advance(0); }

  StartResult Begin(const std::string& commandLine) override {
    begun = commandLine;
    return start;
  }
  std::size_t ReadAvailable(char* buffer, std::size_t capacity) override {
    const std::size_t got = std::min(capacity, pipe_.size());
    std::copy(pipe_.begin(), pipe_.begin() + static_cast<std::ptrdiff_t>(got), buffer);
    pipe_.erase(0, got);
    return got;
  }
  bool OutputEnded() override { return released_ && pipe_.empty(); }
  bool Exited() const override { return exitCode_.has_value(); }
  void* Process() const override { return const_cast<long*>(&now); }
  unsigned long ExitCode() const override { return exitCode_.value_or(259); }
  bool EndedByQuiet() const override { return quiet_; }
  void Terminate() override {
    ++terminations;
    if (exitCode_) return;
    exitCode_ = 1;
    released_ = true;
  }

  void Advance(long ms) {
    now += ms;
    for (auto step = steps_.begin(); step != steps_.end() && step->first <= now; step = steps_.erase(step)) {
      pipe_ += step->second.write;
      if (step->second.exit && !exitCode_) exitCode_ = step->second.exit;
      released_ = released_ || step->second.release || step->second.quiet;
      quiet_ = quiet_ || step->second.quiet;
    }
  }

  long now = 0;
  StartResult start = {Start::Started, 0};
  std::string begun;
  int terminations = 0;

 private:
  std::multimap<long, Step> steps_;
  std::string pipe_;
  std::optional<unsigned long> exitCode_;
  bool released_ = false;
  bool quiet_ = false;
};

struct Shown {
  long at;
  std::string text;
  bool operator==(const Shown& other) const { return at == other.at && text == other.text; }
};

struct Wait {
  long at;
  unsigned long ms;
  bool wake;
  bool operator==(const Wait& other) const { return at == other.at && ms == other.ms && wake == other.wake; }
};

std::ostream& operator<<(std::ostream& out, const Shown& s) { return out << s.at << ": \"" << s.text << "\""; }
std::ostream& operator<<(std::ostream& out, const Wait& w) {
  return out << w.at << ": " << w.ms << " ms" << (w.wake ? " (wake)" : "");
}

// The owner: records what it is shown, and asks for a stop at `stopAt` from
// within a wait, as a close request handled during the wait does.
class Owner final : public programmer::RunObserver {
 public:
  explicit Owner(std::multimap<long, Step> steps, int memories = 0)
      : tool(std::move(steps)),
        engine(
            tool, *this,
            [this](unsigned long ms, const std::function<bool()>& done, void* wake) { WaitFor(ms, done, wake); },
            programmer::OutputAssembler(mbcs::IsLeadByteCp936), memories) {}

  const RunOutcome& Run() {
    if (engine.Start("avrdude -p m8 -c usbasp \r\n")) engine.Run();
    return engine.Outcome();
  }

  void OutputAdded(std::string_view text) override { shown.push_back({tool.now, std::string(text)}); }
  void Progress(int permille) override { progress.push_back(permille); }
  void Finished(const RunOutcome&) override {
    ++finished;
    finishedAt = tool.now;
  }

  ClockTool tool;
  programmer::RunEngine engine;
  std::optional<long> stopAt;
  std::vector<Shown> shown;
  std::vector<int> progress;
  std::vector<Wait> waits;
  int finished = 0;
  long finishedAt = -1;

 private:
  // As a dialog's wait: the owner's messages first, then `done`, then time.
  void WaitFor(unsigned long ms, const std::function<bool()>& done, void* wake) {
    waits.push_back({tool.now, ms, wake != nullptr});
    for (unsigned long waited = 0;; ++waited, tool.Advance(1)) {
      if (stopAt && tool.now >= *stopAt) engine.Stop();
      if (done && done()) return;
      if (waited >= ms) return;
    }
  }
};

std::string Bar(const char* title) { return std::string(title) + " | " + std::string(50, '#') + " | 100%\r\n"; }

TEST(RunEngineTest, OutputIsShownInPacedRefreshesAndTheLastWordsWithTheResult) {
  Owner owner({{0, Out("avrdude: start\r\n")},
               {10, Out(Bar("Writing"))},
               {20, Out("avrdude: written\r\n")},
               {500, Out("last words\r\n")},
               {500, ExitWith(0)}},
              1);
  const RunOutcome& outcome = owner.Run();
  // What waits at a look is shown at once; what comes during the pause after
  // it waits for the pause's end.
  const std::vector<Shown> shown = {{0, "avrdude: start\r\n"}, {200, Bar("Writing") + "avrdude: written\r\n"}};
  EXPECT_EQ(owner.shown, shown);
  EXPECT_EQ(owner.progress, (std::vector<int>{0, 500}));
  // The words that came with the end are shown with the result, not before it.
  EXPECT_EQ(outcome.lastOutput, "last words\r\n");
  EXPECT_EQ(owner.engine.Output(), "avrdude: start\r\n" + Bar("Writing") + "avrdude: written\r\nlast words\r\n");
  EXPECT_EQ(owner.finished, 1);
  EXPECT_EQ(owner.finishedAt, 500);
  EXPECT_EQ(outcome.ending, Ending::Exited);
  EXPECT_TRUE(outcome.Succeeded());
  EXPECT_FALSE(outcome.endedByQuiet);
  EXPECT_FALSE(owner.engine.Running());
  // The tool is started with the command as given: the line end is the tool run's to drop.
  EXPECT_EQ(owner.tool.begun, "avrdude -p m8 -c usbasp \r\n");
}

TEST(RunEngineTest, WaitsWakeOnTheExitUntilItAndLookOftenAfterIt) {
  // The tool exits at 100; what it started lets go of the pipe at 132.
  Owner owner({{0, Out("x\r\n")}, {100, ExitHeld(0)}, {132, LetGo()}});
  owner.Run();
  ASSERT_GE(owner.waits.size(), 3u);
  EXPECT_EQ(owner.waits[0], (Wait{0, programmer::run_timing::kPauseBetweenReads, true}));
  // The pause ends with the exit; from then on nothing is left to wake a wait.
  EXPECT_EQ(owner.waits[1], (Wait{100, programmer::run_timing::kIdleAfterExit, false}));
  for (const Wait& wait : owner.waits) {
    if (wait.at >= 100) {
      EXPECT_EQ(wait, (Wait{wait.at, programmer::run_timing::kIdleAfterExit, false}));
    }
  }
  EXPECT_LE(owner.finishedAt, 132 + static_cast<long>(programmer::run_timing::kIdleAfterExit));
  EXPECT_EQ(owner.engine.Outcome().ending, Ending::Exited);
}

TEST(RunEngineTest, WordsAfterTheExitWaitAWhileForThePipesEnd) {
  const long hold = static_cast<long>(programmer::run_timing::kHoldAfterExit);
  struct Case {
    const char* what;
    std::multimap<long, Step> steps;
    std::vector<Shown> shown;
    std::string lastOutput;
    long finishedAt;
  };
  const Case cases[] = {
      {"the pipe ends soon after: they come with the result",
       {{0, Out("x\r\n")}, {100, ExitHeld(0)}, {101, Out("last\r\n")}, {120, LetGo()}},
       {{0, "x\r\n"}},
       "last\r\n",
       120},
      {"what the tool started holds it: they are shown once the wait is over",
       {{0, Out("x\r\n")}, {100, ExitHeld(0)}, {101, Out("late\r\n")}, {2100, QuietEnd()}},
       {{0, "x\r\n"}, {100 + hold, "late\r\n"}},
       "",
       2100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Owner owner(c.steps);
    const RunOutcome& outcome = owner.Run();
    EXPECT_EQ(owner.shown, c.shown);
    EXPECT_EQ(outcome.lastOutput, c.lastOutput);
    EXPECT_EQ(owner.finishedAt, c.finishedAt);
    EXPECT_EQ(outcome.ending, Ending::Exited);
  }
}

TEST(RunEngineTest, AFloodIsShownInRefreshesOfAtMostTheCap) {
  using programmer::run_timing::kMaxBytesPerRefresh;
  using programmer::run_timing::kReadChunk;
  std::string flood;
  for (int line = 0; flood.size() < 700000; ++line) flood += "line " + std::to_string(line) + " of the flood\r\n";
  Owner owner({{0, Out(flood)}, {2000, ExitWith(0)}});
  owner.Run();
  ASSERT_EQ(owner.shown.size(), 3u);
  std::string all;
  for (std::size_t i = 0; i < owner.shown.size(); ++i) {
    EXPECT_EQ(owner.shown[i].at, static_cast<long>(i * programmer::run_timing::kPauseBetweenReads));
    EXPECT_LT(owner.shown[i].text.size(), kMaxBytesPerRefresh + kReadChunk);
    all += owner.shown[i].text;
  }
  EXPECT_EQ(all, flood);
  EXPECT_EQ(owner.engine.Outcome().lastOutput, "");
}

TEST(RunEngineTest, ACharacterSplitBetweenReadsIsShownWholeAndAHalfOneAtTheEnd) {
  Owner owner({{0, Out("ab\xD6")}, {100, Out("\xD0\r\n")}, {300, Out("c\xD6")}, {300, ExitWith(0)}});
  const RunOutcome& outcome = owner.Run();
  const std::vector<Shown> shown = {{0, "ab"}, {200, "\xD6\xD0\r\n"}};
  EXPECT_EQ(owner.shown, shown);
  EXPECT_EQ(outcome.lastOutput, "c\xD6");
}

TEST(RunEngineTest, TheEndOfTheOutputAndTheExitAreSettledTogether) {
  const unsigned long grace = programmer::run_timing::kExitGrace;
  struct Case {
    const char* what;
    std::multimap<long, Step> steps;
    Ending ending;
    unsigned long exitCode;
    bool endedByQuiet;
    long finishedAt;
    int terminations;  // a tool that lingers is ended, so that it holds the USBasp no longer
  };
  const Case cases[] = {
      {"exits with the end of its output", {{0, Out("x\r\n")}, {300, ExitWith(3)}}, Ending::Exited, 3, false, 300, 0},
      {"exits a while after closing its output",
       {{0, Out("x\r\n")}, {100, LetGo()}, {600, ExitHeld(0)}},
       Ending::Exited,
       0,
       false,
       600,
       0},
      {"closes its output and lingers",
       {{0, Out("x\r\n")}, {100, LetGo()}},
       Ending::StillRuns,
       0,
       false,
       100 + static_cast<long>(grace),
       1},
      {"exits while what it started holds the pipe",
       {{0, Out("x\r\n")}, {100, ExitHeld(0)}, {2100, QuietEnd()}},
       Ending::Exited,
       0,
       true,
       2100,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Owner owner(c.steps);
    const RunOutcome& outcome = owner.Run();
    EXPECT_EQ(outcome.ending, c.ending);
    if (c.ending == Ending::Exited) {
      EXPECT_EQ(outcome.exitCode, c.exitCode);
    }
    EXPECT_EQ(outcome.endedByQuiet, c.endedByQuiet);
    EXPECT_EQ(owner.finishedAt, c.finishedAt);
    EXPECT_EQ(owner.finished, 1);
    EXPECT_EQ(owner.tool.terminations, c.terminations);
    EXPECT_FALSE(owner.engine.StopRequested());
  }
}

TEST(RunEngineTest, AStopEndsTheToolAndTheRunAtOnce) {
  std::multimap<long, Step> ticking;
  for (long at = 0; at < 10000; at += 100) ticking.insert({at, Out("tick\r\n")});
  ticking.insert({10000, ExitWith(0)});
  struct Case {
    const char* what;
    std::multimap<long, Step> steps;
    long stopAt;
  };
  const Case cases[] = {
      {"while the tool writes", ticking, 450},
      // A close request in the last moment, after the output ended, is not dropped.
      {"while a tool that closed its output lingers", {{0, Out("x\r\n")}, {100, LetGo()}}, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Owner owner(c.steps);
    owner.stopAt = c.stopAt;
    const RunOutcome& outcome = owner.Run();
    EXPECT_EQ(outcome.ending, Ending::Stopped);
    EXPECT_TRUE(owner.engine.StopRequested());
    EXPECT_FALSE(outcome.Succeeded());
    EXPECT_TRUE(outcome.findings.empty());
    EXPECT_EQ(owner.tool.terminations, 1);
    EXPECT_EQ(owner.finishedAt, c.stopAt);
    EXPECT_LE(owner.waits.back().at, c.stopAt) << "the engine waited again after the stop";
    // Once the run is over a stop changes nothing.
    owner.engine.Stop();
    EXPECT_EQ(owner.tool.terminations, 1);
    EXPECT_EQ(owner.finished, 1);
  }
}

TEST(RunEngineTest, KnownFailuresAreFoundWhenTheRunDidNotSucceed) {
  const std::string text = "avrdude: verification error, first mismatch at byte 0x0000\r\n";
  struct Case {
    std::multimap<long, Step> steps;
    bool found;
  };
  const Case cases[] = {
      {{{0, Out(text)}, {300, ExitWith(1)}}, true},
      {{{0, Out(text)}, {100, LetGo()}}, true},  // still runs
      {{{0, Out(text)}, {300, ExitWith(0)}}, false},
  };
  for (const Case& c : cases) {
    Owner owner(c.steps);
    const RunOutcome& outcome = owner.Run();
    if (c.found) {
      ASSERT_EQ(outcome.findings.size(), 1u);
      EXPECT_EQ(outcome.findings[0].kind, programmer::KnownFailure::VerifyError);
    } else {
      EXPECT_TRUE(outcome.findings.empty());
    }
  }
}

TEST(RunEngineTest, AFailedStartIsReportedOnceWithItsError) {
  Owner owner({});
  owner.tool.start = {ToolProcess::Start::ProcessFailed, 193};
  EXPECT_FALSE(owner.engine.Start("avrdude -p m8 -c usbasp \r\n"));
  EXPECT_EQ(owner.finished, 1);
  const RunOutcome& outcome = owner.engine.Outcome();
  EXPECT_EQ(outcome.ending, Ending::NotStarted);
  EXPECT_EQ(outcome.start.start, ToolProcess::Start::ProcessFailed);
  EXPECT_EQ(outcome.start.error, 193u);
  EXPECT_FALSE(outcome.Succeeded());
  EXPECT_FALSE(owner.engine.Running());
  owner.engine.Run();
  owner.engine.Stop();
  EXPECT_EQ(owner.finished, 1);
  EXPECT_TRUE(owner.waits.empty());
  EXPECT_EQ(owner.tool.terminations, 0);
}

}  // namespace
