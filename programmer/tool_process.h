// A started tool as the run engine sees it: one pipe for its output, an exit
// status, and a handle that is signalled when it exits. ToolRun is the one
// that starts real processes; the engine's unit tests play one on a clock.
#pragma once

#include <cstddef>
#include <string>

namespace programmer {

class ToolProcess {
 public:
  // CopyFailed is the owner's: a file the tool needs could not be copied
  // for it (ToolFileCopies), so it was not started.
  enum class Start { Started, PipeFailed, ProcessFailed, CopyFailed };
  struct StartResult {
    Start start;
    unsigned long error;  // the system's error number of the failed step, 0 when started
  };

  // Starts `commandLine` hidden, its standard output and standard error on one pipe.
  virtual StartResult Begin(const std::string& commandLine) = 0;
  // Reads what is waiting, at most `capacity` bytes; 0 when nothing is.
  virtual std::size_t ReadAvailable(char* buffer, std::size_t capacity) = 0;
  // Whether the output has ended: every holder of the pipe has let go of it,
  // or the tool has exited and the pipe has stayed quiet for a while.
  virtual bool OutputEnded() = 0;
  // Whether the tool itself has exited (what it started may still run).
  virtual bool Exited() const = 0;
  // Signalled when the tool exits; null before Begin succeeded.
  virtual void* Process() const = 0;
  // The tool's exit status; STILL_ACTIVE (259) while it runs.
  virtual unsigned long ExitCode() const = 0;
  // Whether the output was taken as ended only because it stayed quiet after
  // the tool's exit: something the tool started still holds the pipe.
  virtual bool EndedByQuiet() const = 0;
  // Ends the tool, if it still runs.
  virtual void Terminate() = 0;

 protected:
  ~ToolProcess() = default;
};

}  // namespace programmer
