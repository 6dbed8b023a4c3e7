// One run of the programming tool: a hidden child process whose standard
// output and standard error share one pipe.
#pragma once

#include <windows.h>

#include <string>
#include <utility>

#include "programmer/exit_quiet.h"
#include "programmer/output_assembler.h"
#include "programmer/tool_process.h"
#include "winfw/handle.h"

namespace programmer {

// The tool writes in the system's code page, UTF-8 included.
OutputAssembler SystemOutputAssembler();

class ToolRun final : public ToolProcess {
 public:
  // `program`: the tool's full path; empty, the command's first word is looked for as Windows looks.
  explicit ToolRun(std::string program = std::string()) : program_(std::move(program)) {}
  ToolRun(const ToolRun&) = delete;
  ToolRun& operator=(const ToolRun&) = delete;

  // Starts the words of `commandLine` (its trailing line end stays out) with
  // a console without a window, the pipe's write end as its standard output
  // and standard error, and no standard input.
  StartResult Begin(const std::string& commandLine) override;
  std::size_t ReadAvailable(char* buffer, std::size_t capacity) override;
  bool OutputEnded() override { return Poll() == Pipe::Ended; }
  bool Exited() const override;
  HANDLE Process() const override { return process_.Get(); }
  DWORD ExitCode() const override;
  bool EndedByQuiet() const override { return endedByQuiet_; }
  void Terminate() override;

 private:
  enum class Pipe { HasData, Empty, Ended };
  Pipe Poll();

  // How long Terminate waits for the tool to be gone.
  static constexpr DWORD kEndWaitMs = 5000;

  std::string program_;
  winfw::Handle read_;
  winfw::Handle process_;
  winfw::Handle thread_;
  bool endedByQuiet_ = false;
  ExitQuiet quiet_;
};

}  // namespace programmer
