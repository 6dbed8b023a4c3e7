// The run engine that ships, without the dialog, against the fake tool: what
// the tool is given, what comes back and when a run is over. The engine waits
// plainly here; the dialog lends it a wait that keeps the window alive.
#include "programmer/run_engine.h"

#include <algorithm>
#include <memory>

#include "base/mbcs_text_win.h"
#include "burnlark_fixture.h"
#include "programmer/command.h"
#include "programmer/plain_wait_win.h"
#include "programmer/run_timing.h"
#include "programmer/tool_run.h"

namespace {

using programmer::RunOutcome;
using programmer::ToolRun;
using Ending = RunOutcome::Ending;

class RunEngineTest : public BurnlarkTest, public programmer::RunObserver {
 protected:
  void TearDown() override {
    EndFakeToolsLeft();
    BurnlarkTest::TearDown();
  }

  // The run form of the command for m8 with a.hex and b.hex, started as the
  // fake tool beside the test's files.
  std::string Command() const {
    const std::string run =
        programmer::ComposeCommand(programmer::CommandForm::Run, "m8", "a.hex", "b.hex", mbcs::IsLeadByteSystem);
    return "\"" + Path("avrdude.exe") + "\"" + run.substr(run.find(' '));
  }

  const RunOutcome& Run(const std::string& command) {
    engine_ = std::make_unique<programmer::RunEngine>(
        tool_, *this,
        [this](unsigned long ms, const std::function<bool()>& done, void* wake) {
          if (duringWaits_) duringWaits_();
          programmer::PlainWait(ms, done, wake);
        },
        programmer::SystemOutputAssembler(), 2);
    if (engine_->Start(command)) engine_->Run();
    return engine_->Outcome();
  }

  void OutputAdded(std::string_view text) override { refreshes_.emplace_back(text); }
  void Progress(int permille) override { progress_.push_back(permille); }
  void Finished(const RunOutcome&) override { ++finished_; }

  // What was shown during the run and with its result.
  std::string Shown() const {
    std::string shown;
    for (const std::string& refresh : refreshes_) shown += refresh;
    return shown + engine_->Outcome().lastOutput;
  }

  // Ends every copy of the fake tool that the runs left behind (grandchildren
  // that hold the pipe), found by the ids they logged.
  void EndFakeToolsLeft() {
    const std::string log = FakeLog();
    for (std::size_t at = 0; (at = log.find("BEGIN ", at)) != std::string::npos; at += 6) {
      const DWORD id = std::strtoul(log.c_str() + at + 6, nullptr, 10);
      HANDLE process = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, id);
      if (!process) continue;
      char image[MAX_PATH] = {};
      DWORD size = MAX_PATH;
      const bool fake =
          QueryFullProcessImageNameA(process, 0, image, &size) && _stricmp(image, Path("avrdude.exe").c_str()) == 0;
      if (fake && WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process, 99);
        WaitForSingleObject(process, 5000);
      }
      CloseHandle(process);
    }
  }

  ToolRun tool_;
  std::unique_ptr<programmer::RunEngine> engine_;
  std::function<void()> duringWaits_;
  std::vector<std::string> refreshes_;
  std::vector<int> progress_;
  int finished_ = 0;
};

TEST_F(RunEngineTest, OutputInBurstsOnBothStreamsArrivesWholeInRefreshesOfAtMostTheCap) {
  InstallFakeTool(
      "burst out 300000\nsleep 400\nerr to stderr\nburst err 600000\nsleep 400\nout stdout again\nburst out 70000\n");
  const RunOutcome& outcome = Run(Command());
  EXPECT_EQ(outcome.start.start, ToolRun::Start::Started);
  EXPECT_EQ(outcome.start.error, 0u);
  EXPECT_EQ(outcome.ending, Ending::Exited);
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_FALSE(outcome.endedByQuiet);
  EXPECT_EQ(finished_, 1);
  const std::string expected = CommandAndFakeOutput("");
  EXPECT_TRUE(Shown() == expected) << "shown " << Shown().size() << " bytes of " << expected.size();
  EXPECT_TRUE(engine_->Output() == expected);
  EXPECT_GE(refreshes_.size(), 4u);
  for (const std::string& refresh : refreshes_) {
    EXPECT_LT(refresh.size(), programmer::run_timing::kMaxBytesPerRefresh + programmer::run_timing::kReadChunk);
  }
  EXPECT_EQ(progress_.size(), refreshes_.size());
}

TEST_F(RunEngineTest, OutputAfterASixSecondSilenceIsStillTaken) {
  InstallFakeTool("out before the silence\nsleep 6000\nout after the silence\nexit 4\n");
  const DWORD start = GetTickCount();
  const RunOutcome& outcome = Run(Command());
  EXPECT_GE(GetTickCount() - start, 6000u);
  EXPECT_EQ(outcome.ending, Ending::Exited);
  EXPECT_EQ(outcome.exitCode, 4u);
  EXPECT_FALSE(outcome.endedByQuiet);
  EXPECT_TRUE(outcome.findings.empty());
  EXPECT_EQ(Shown(), "before the silence\r\nafter the silence\r\n");
  ASSERT_FALSE(refreshes_.empty());
  EXPECT_EQ(refreshes_.front(), "before the silence\r\n");
}

TEST_F(RunEngineTest, AToolThatClosesItsOutputAndLingersStillRunsAfterTheGraceAndIsEnded) {
  // It would linger well past the grace.
  InstallFakeTool("out before closing\nclose-output\nsleep 30000\n");
  const DWORD start = GetTickCount();
  const RunOutcome& outcome = Run(Command());
  const DWORD took = GetTickCount() - start;
  EXPECT_EQ(outcome.ending, Ending::StillRuns);
  EXPECT_EQ(Shown(), "before closing\r\n");
  EXPECT_GE(took, programmer::run_timing::kExitGrace);
  EXPECT_LT(took, 15000u) << "the output did not end when the tool closed it";
  // Lingering, it could hold the USBasp that the next run needs.
  EXPECT_TRUE(tool_.Exited()) << "the lingering tool was not ended";
}

TEST_F(RunEngineTest, AToolThatExitsWhileAGrandchildHoldsThePipeEndsTheRunAfterTheQuiet) {
  // The grandchild outlives the run by far; TearDown ends it.
  driver::WriteFileBytes(Path("grandchild.script"), "sleep 90000\n");
  InstallFakeTool("spawn grandchild.script\nout from the tool\nexit 0\n");
  const DWORD start = GetTickCount();
  const RunOutcome& outcome = Run(Command());
  const DWORD took = GetTickCount() - start;
  EXPECT_EQ(outcome.ending, Ending::Exited);
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_TRUE(outcome.endedByQuiet);
  EXPECT_EQ(Shown(), "from the tool\r\n");
  EXPECT_GE(took, programmer::run_timing::kQuietAfterExit);
  EXPECT_LT(took, 20000u);
  EXPECT_EQ(FakeRunsStarted(), 2);
  EXPECT_EQ(FakeRunsEnded(), 1) << "the grandchild ended before the check";
}

TEST_F(RunEngineTest, AGrandchildThatKeepsWritingAfterTheToolsExitIsNotCutOff) {
  // It writes for four seconds after the tool has gone, twice the quiet that ends a held pipe.
  driver::WriteFileBytes(Path("grandchild.script"), "sleep 300\nrepeat 40 100 out tick\n");
  InstallFakeTool("spawn grandchild.script\nout from the tool\nexit 0\n");
  const RunOutcome& outcome = Run(Command());
  EXPECT_EQ(outcome.ending, Ending::Exited);
  EXPECT_FALSE(outcome.endedByQuiet);
  std::string ticks;
  for (int i = 0; i < 40; ++i) ticks += "tick\r\n";
  EXPECT_EQ(Shown(), "from the tool\r\n" + ticks);
  EXPECT_EQ(FakeRunsEnded(), 2);
}

TEST_F(RunEngineTest, AStopEndsTheToolAndTheRun) {
  InstallFakeTool("out started\nsleep 60000\nout never\n");
  duringWaits_ = [this] {
    if (!refreshes_.empty()) engine_->Stop();
  };
  const DWORD start = GetTickCount();
  const RunOutcome& outcome = Run(Command());
  EXPECT_LT(GetTickCount() - start, 20000u);
  EXPECT_EQ(outcome.ending, Ending::Stopped);
  EXPECT_FALSE(outcome.Succeeded());
  EXPECT_EQ(finished_, 1);
  EXPECT_EQ(Shown(), "started\r\n");
  EXPECT_EQ(WaitForSingleObject(tool_.Process(), 5000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(tool_.ExitCode(), 1u);
  EXPECT_EQ(FakeRunsEnded(), 0) << "the tool ended by itself";
  EXPECT_FALSE(engine_->Running());
}

TEST_F(RunEngineTest, AFailedStartSaysWhy) {
  // Text where a program should be: CreateProcess refuses it as no valid program.
  driver::WriteFileBytes(Path("avrdude.exe"), "this is no program\r\n");
  struct Case {
    const char* what;
    std::string command;
    DWORD error;
  };
  const Case cases[] = {
      {"no such file", "burnlark-no-such-tool.exe -p m8 -c usbasp \r\n", ERROR_FILE_NOT_FOUND},
      {"a file that is no program", Command(), ERROR_BAD_EXE_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    finished_ = 0;
    ToolRun tool;
    programmer::RunEngine engine(tool, *this, programmer::PlainWait, programmer::SystemOutputAssembler(), 1);
    EXPECT_FALSE(engine.Start(c.command));
    const RunOutcome& outcome = engine.Outcome();
    EXPECT_EQ(outcome.ending, Ending::NotStarted);
    EXPECT_EQ(outcome.start.start, ToolRun::Start::ProcessFailed);
    EXPECT_EQ(outcome.start.error, c.error);
    EXPECT_EQ(finished_, 1);
    EXPECT_FALSE(engine.Running());
  }
}

TEST_F(RunEngineTest, TheToolGetsExactlyTheCommandsWords) {
  InstallFakeTool("argv\n");
  const RunOutcome& outcome = Run(Command());
  EXPECT_EQ(outcome.ending, Ending::Exited);
  // Eight words and no ninth "\r\n" from the run form's line end.
  EXPECT_EQ(Shown(),
            "argc=9\r\nargv[1]=-p\r\nargv[2]=m8\r\nargv[3]=-c\r\nargv[4]=usbasp\r\nargv[5]=-U\r\n"
            "argv[6]=flash:w:a.hex:a\r\nargv[7]=-U\r\nargv[8]=eeprom:w:b.hex:a\r\n");
  // The command line itself ends after the last word.
  EXPECT_TRUE(driver::Contains(FakeLog(), " -U flash:w:a.hex:a -U eeprom:w:b.hex:a\r\nCWD ")) << FakeLog();
}

}  // namespace
