// One run of the programming tool: a hidden child process whose standard
// output and standard error share one pipe.
#pragma once

#include <windows.h>

#include <string>

namespace programmer {

class ToolRun {
 public:
  enum class Start { Started, PipeFailed, ProcessFailed };

  ToolRun() = default;
  ~ToolRun();  // releases the read end and the child's handles
  ToolRun(const ToolRun&) = delete;
  ToolRun& operator=(const ToolRun&) = delete;

  // Starts `commandLine` as it stands, hidden, inheriting the pipe's write end
  // as its standard output and standard error.
  Start Begin(const std::string& commandLine);

  // Reads what the tool has written, at most `capacity` bytes. While nothing
  // has arrived, `idle` runs every few milliseconds. Returns false once every
  // holder of the pipe's write end has closed it.
  template <class Idle>
  bool Read(char* buffer, DWORD capacity, DWORD& got, Idle idle) {
    for (;;) {
      switch (Poll()) {
        case Pipe::HasData:
          got = 0;
          return ReadFile(read_, buffer, capacity, &got, nullptr) != FALSE;
        case Pipe::Ended:
          return false;
        case Pipe::Empty:
          idle();
          break;
      }
    }
  }

 private:
  enum class Pipe { HasData, Empty, Ended };
  Pipe Poll() const;

  HANDLE read_ = nullptr;
  PROCESS_INFORMATION process_ = {};
};

}  // namespace programmer
