// One run of the tool, read on a thread of its own: what it writes, its exit
// and its end reach the window as one posted message at a time, so that the
// window's one message loop never waits for the tool.
#pragma once

#include <windows.h>

#include <string>

#include "programmer/run_engine.h"
#include "programmer/tool_run.h"
#include "winfw/handle.h"

namespace programmer {

class BackgroundRun final : private RunObserver {
 public:
  // `message` is posted to `window` whenever there is news; Take collects it.
  // `program`: the tool's full path. `memoriesWritten` as for RunEngine.
  BackgroundRun(HWND window, UINT message, const std::string& program, int memoriesWritten);
  // Ends the tool if it still runs, and waits for the thread.
  ~BackgroundRun();
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  // Starts `command` (the run form as shown). False when the tool could not
  // start: Outcome says why, and no message comes.
  bool Start(const std::string& command);
  // Ends the tool; its end is reported as Stopped.
  void Stop();

  struct News {
    std::string output;     // the tool's text since the last news
    int permille = -1;      // the write's progress, -1 when no refresh came
    bool exited = false;    // the tool itself has exited (first news after it only)
    bool finished = false;  // the run is over: Outcome and Output hold its end
    bool more = false;      // text is left: Take again, no message comes for it
  };
  // At most `most` bytes of text (whole characters, at least one) at a time.
  News Take(std::size_t most = std::string::npos);

  // Once Take has said finished. The tool's text here and in the news is the
  // program's (code page 936), turned from the system's code page it wrote in.
  RunOutcome Outcome() const;
  std::string Output() const;

 private:
  static DWORD WINAPI ThreadMain(void* self);
  void Wait(unsigned long milliseconds, const std::function<bool()>& done, void* wake);
  void Post();
  void OutputAdded(std::string_view text) override;
  void Progress(int permille) override;
  void Finished(const RunOutcome& outcome) override;

  HWND window_;
  UINT message_;
  ToolRun tool_;
  RunEngine engine_;
  winfw::Handle stop_;  // manual reset: set once, seen by every wait after it
  winfw::Handle thread_;
  CRITICAL_SECTION lock_;
  // Under lock_:
  News news_;
  std::size_t taken_ = 0;  // of news_.output, handed out already
  bool exitSeen_ = false;
  bool posted_ = false;
  bool started_ = false;
};

}  // namespace programmer
