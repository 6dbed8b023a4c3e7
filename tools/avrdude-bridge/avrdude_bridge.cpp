// avrdude.exe for Linux users: Burnlark runs under Wine, and this bridge,
// standing beside it as avrdude.exe, runs Debian's avrdude with the same
// arguments. Two things need mending on the way:
//  - a path picked with Browse is a Windows path (Z:\home\...\a.hex) that the
//    Linux avrdude cannot open; it is turned into its Unix path;
//  - Wine hands a Linux program only our standard output, not our standard
//    error, where avrdude writes everything; so avrdude runs under /bin/sh
//    with 2>&1 into a file of ours, and what comes out is passed on with the
//    CR LF line ends of a Windows avrdude.
//
// Settings, from avrdude-bridge.env beside this program (NAME=VALUE lines,
// # for comments): any variable for avrdude's environment, for example
// LD_PRELOAD and USBASP_SIM_* for the simulated programmer, and AVRDUDE for
// another avrdude than /usr/bin/avrdude.
#include <windows.h>

#include <string>
#include <vector>

#include "base/mbcs_text.h"
#include "bridge_words.h"
#include "programmer/command_line_quoting.h"

namespace {

// How many pauses between reads pass between two looks at the shell in /proc.
constexpr int kPausesPerLook = 10;
// The shell writes its id before anything else; even on a loaded machine
// that takes far less than this.
constexpr DWORD kFirstWordsMs = 30000;

std::string ToUtf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &text[0], n, nullptr, nullptr);
  return text;
}

std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

void WriteAll(HANDLE handle, const std::string& bytes) {
  DWORD offset = 0;
  while (offset < bytes.size()) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data() + offset, static_cast<DWORD>(bytes.size() - offset), &written, nullptr) ||
        written == 0) {
      return;
    }
    offset += written;
  }
}

void Complain(const std::string& message) {
  WriteAll(GetStdHandle(STD_ERROR_HANDLE), "avrdude-bridge: " + message + "\r\n");
}

std::wstring ExeFolder() {
  std::vector<wchar_t> path(32768);
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  std::wstring folder(path.data(), n);
  const std::size_t cut = folder.find_last_of(L"\\/");
  return cut == std::wstring::npos ? L"." : folder.substr(0, cut);
}

// Wine's own export; absent on Windows, where no bridge is needed.
std::string UnixPathOf(const std::string& windowsPathUtf8) {
  using UnixFileName = char*(CDECL*)(LPCWSTR);
  static const auto unixFileName = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unixFileName) return std::string();
  char* unixPath = unixFileName(FromUtf8(windowsPathUtf8).c_str());
  if (!unixPath) return std::string();
  std::string result(unixPath);
  HeapFree(GetProcessHeap(), 0, unixPath);
  return result;
}

// Wine's own export, as above: where a Unix folder shows to Windows programs
// (Z:\proc in a usual prefix).
std::wstring DosPathOf(const char* unixPath) {
  using DosFileName = WCHAR*(CDECL*)(LPCSTR);
  static const auto dosFileName = reinterpret_cast<DosFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (!dosFileName) return std::wstring();
  WCHAR* dosPath = dosFileName(unixPath);
  if (!dosPath) return std::wstring();
  std::wstring result(dosPath);
  HeapFree(GetProcessHeap(), 0, dosPath);
  return result;
}

// The shell that runs avrdude is a Linux process, of which Wine gives us no
// handle: /proc tells whether it still runs.
class ShellLook {
 public:
  ShellLook() : proc_(DosPathOf("/proc")) {
    const DWORD one = proc_.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW((proc_ + L"\\1").c_str());
    procShowsProcesses_ = one != INVALID_FILE_ATTRIBUTES && (one & FILE_ATTRIBUTE_DIRECTORY);
  }

  bool Ended(long pid) {
    if (!procShowsProcesses_) return false;
    std::string stat;
    HANDLE file =
        CreateFileW((proc_ + L"\\" + std::to_wstring(pid) + L"\\stat").c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      // Only a missing entry means the process is gone; anything else tells nothing.
      return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) && watch_.Ended("", true);
    }
    char buffer[1024];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) stat.append(buffer, got);
    CloseHandle(file);
    return !stat.empty() && watch_.Ended(stat, true);
  }

 private:
  std::wstring proc_;
  bool procShowsProcesses_ = false;
  bridge::ShellWatch watch_;
};

void ApplySettingsFile() {
  HANDLE file = CreateFileW((ExeFolder() + L"\\avrdude-bridge.env").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(file);

  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos || eq == 0) continue;
    SetEnvironmentVariableW(FromUtf8(line.substr(0, eq)).c_str(), FromUtf8(line.substr(eq + 1)).c_str());
  }
}

}  // namespace

int main() {
  const std::vector<std::string> received =
      programmer::SplitCommandLine(ToUtf8(GetCommandLineW()), mbcs::IsLeadByteNone);
  const std::vector<std::string> args = bridge::TranslateFileArguments(received, UnixPathOf);

  ApplySettingsFile();

  // The shell's id first, so that its end shows even when the last marker never comes.
  std::string line = "/bin/sh -c \"printf '\\036" + std::string(bridge::kPidMarker + 1) +
                     "%d\\036' $$; \\\"${AVRDUDE:-/usr/bin/avrdude}\\\" \\\"$@\\\" 2>&1; printf '\\036" +
                     std::string(bridge::kExitMarker + 1) + "%d\\036' $?\" avrdude";
  for (std::size_t i = 1; i < args.size(); ++i) {
    line += ' ';
    line += args[i].empty() ? "\"\"" : programmer::QuoteArgument(args[i], mbcs::IsLeadByteNone);
  }

  // Wine 8 hands a Linux child no pipe at all (its pipes have no Unix
  // descriptor), but a file it does: avrdude writes into a temporary file,
  // which is read as it grows.
  wchar_t tempFolder[MAX_PATH + 1] = {};
  wchar_t tempName[MAX_PATH + 1] = {};
  if (!GetTempPathW(MAX_PATH, tempFolder) || !GetTempFileNameW(tempFolder, L"avr", 0, tempName)) {
    Complain("cannot create a temporary file");
    return 1;
  }
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE write = CreateFileW(tempName, GENERIC_WRITE, share, &inheritable, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  HANDLE read = CreateFileW(tempName, GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (write == INVALID_HANDLE_VALUE || read == INVALID_HANDLE_VALUE) {
    Complain("cannot open a temporary file");
    return 1;
  }

  // Our own output is the caller's pipe: /bin/sh must not hold it after we exit.
  SetHandleInformation(GetStdHandle(STD_OUTPUT_HANDLE), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(GetStdHandle(STD_ERROR_HANDLE), HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write;
  startup.hStdError = write;
  PROCESS_INFORMATION process = {};
  std::wstring wideLine = FromUtf8(line);
  const BOOL started =
      CreateProcessW(nullptr, &wideLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  if (!started) {
    Complain("cannot start /bin/sh for avrdude");
    CloseHandle(read);
    CloseHandle(write);
    return 1;
  }
  // A Linux child has no process handle worth waiting on; its end shows as the marker.
  if (process.hThread) CloseHandle(process.hThread);
  if (process.hProcess) CloseHandle(process.hProcess);

  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  bridge::ShellMarkerScanner marker;
  bridge::LineEndConverter lineEnds;
  ShellLook shell;
  const DWORD startedAt = GetTickCount();
  bool shellEnded = false;
  bool silent = false;
  char buffer[4096];
  for (int idle = 0; !marker.Done();) {
    DWORD got = 0;
    if (!ReadFile(read, buffer, sizeof buffer, &got, nullptr)) break;
    if (got > 0) {
      idle = 0;
      const std::string output = marker.Feed(buffer, got);
      WriteAll(out, lineEnds.Convert(output.data(), output.size()));
      continue;
    }
    // A shell that has ended wrote all it ever will, and that has been read.
    if (shellEnded) break;
    Sleep(20);
    // /proc is read by the Wine server for us: not on every pause.
    if (++idle % kPausesPerLook != 0) continue;
    if (marker.ShellPid() != 0) {
      shellEnded = shell.Ended(marker.ShellPid());
    } else if (GetTickCount() - startedAt >= kFirstWordsMs) {
      // Its very first command never wrote: without its id nothing shows its end.
      silent = true;
      break;
    }
  }
  const std::string rest = marker.Flush();
  WriteAll(out, lineEnds.Convert(rest.data(), rest.size()));
  CloseHandle(read);
  CloseHandle(write);
  if (!marker.Done()) {
    Complain(silent ? "/bin/sh wrote nothing: avrdude did not run" : "/bin/sh ended without avrdude's exit status");
  }
  return marker.ExitCode();
}
