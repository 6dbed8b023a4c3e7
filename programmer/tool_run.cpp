#include "programmer/tool_run.h"

#include <vector>

#include "base/mbcs_text_win.h"
#include "programmer/command.h"
#include "winfw/awake_time.h"

namespace programmer {

OutputAssembler SystemOutputAssembler() {
  return GetACP() == CP_UTF8 ? OutputAssembler::Utf8() : OutputAssembler(mbcs::IsLeadByteSystem);
}

ToolRun::StartResult ToolRun::Begin(const std::string& commandLine) {
  SECURITY_ATTRIBUTES attributes = {};
  attributes.nLength = sizeof attributes;
  attributes.lpSecurityDescriptor = nullptr;
  attributes.bInheritHandle = TRUE;
  HANDLE read = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&read, &writeEnd, &attributes, 0)) return {Start::PipeFailed, GetLastError()};
  read_.Attach(read);
  // Our copy of the write end goes when Begin returns, or the pipe never ends.
  const winfw::Handle write(writeEnd);
  // Only the write end is the child's business; an inherited read end would
  // let a grandchild keep reading what we are meant to show.
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);

  // A start-up record of our own carries nothing the tool should not get: no
  // console title or window placement, and no C runtime's descriptor table,
  // which the tool's runtime would prefer to the pipe.
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;

  // The command is the program's code page 936 text; the tool, an ANSI
  // program, gets it in the system's code page from the wide command line.
  // CreateProcessW may write into the command line, so it gets its own copy.
  const std::wstring words = mbcs::ToWide(StartLine(commandLine));
  std::vector<wchar_t> line(words.begin(), words.end());
  line.push_back(L'\0');
  const std::wstring program = mbcs::ToWide(program_);
  PROCESS_INFORMATION process = {};
  // A console of its own without a window: none shows up, not even in a
  // terminal that some Windows 11 setups hand new consoles to, and console
  // programs the tool starts share it, so they stay hidden as well.
  if (!CreateProcessW(program.empty() ? nullptr : program.c_str(), line.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
    return {Start::ProcessFailed, GetLastError()};
  }
  process_.Attach(process.hProcess);
  thread_.Attach(process.hThread);
  return {Start::Started, 0};
}

ToolRun::Pipe ToolRun::Poll() {
  DWORD available = 0;
  if (!PeekNamedPipe(read_.Get(), nullptr, 0, nullptr, &available, nullptr)) return Pipe::Ended;
  if (available > 0) {
    quiet_.SignOfLife();
    return Pipe::HasData;
  }
  if (quiet_.EndedAt(Exited(), static_cast<std::uint32_t>(winfw::AwakeMillis()))) {
    endedByQuiet_ = true;
    return Pipe::Ended;
  }
  return Pipe::Empty;
}

std::size_t ToolRun::ReadAvailable(char* buffer, std::size_t capacity) {
  DWORD available = 0;
  if (!PeekNamedPipe(read_.Get(), nullptr, 0, nullptr, &available, nullptr) || available == 0) return 0;
  DWORD got = 0;
  const DWORD wanted = capacity < MAXDWORD ? static_cast<DWORD>(capacity) : MAXDWORD;
  if (!ReadFile(read_.Get(), buffer, wanted, &got, nullptr)) return 0;
  // Output read is a sign of life: something the tool started that keeps
  // writing after its exit is not cut off as quiet.
  if (got > 0) quiet_.SignOfLife();
  return got;
}

bool ToolRun::Exited() const { return process_.Get() && WaitForSingleObject(process_.Get(), 0) == WAIT_OBJECT_0; }

DWORD ToolRun::ExitCode() const {
  DWORD code = STILL_ACTIVE;
  if (!process_.Get() || !GetExitCodeProcess(process_.Get(), &code)) return STILL_ACTIVE;
  return code;
}

void ToolRun::Terminate() {
  if (!process_.Get() || Exited()) return;
  TerminateProcess(process_.Get(), 1);
  // Ending takes a moment; until it has ended the tool may still hold the
  // USBasp, and the next write or poll would not find it.
  WaitForSingleObject(process_.Get(), kEndWaitMs);
}

}  // namespace programmer
