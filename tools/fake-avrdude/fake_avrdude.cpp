// fake-avrdude: a scriptable stand-in for avrdude.exe, used by Burnlark's tests.
//
// All files live beside this exe (found with GetModuleFileNameW, never the
// current directory):
//   fake-avrdude.log     appended: "BEGIN <pid>", "CMDLINE <cmdline>",
//                        "CWD <current folder>", one
//                        "ARG <arg>" per argv[i] (i >= 1), one
//                        "WRITE-FAILED <out|err> <bytes not written> <error>"
//                        per failed write, and "END <code>" when the tool
//                        ends by itself (no END line if it was killed).
//   fake-avrdude.script  commands run by default.
//   fake-avrdude.out     appended: every byte actually written to stdout and
//                        stderr, in the order written.
//
// "fake-avrdude --script NAME ..." runs the script file NAME (beside the exe)
// instead. A missing script behaves like the script "argv" followed by "exit 0".
//
// Script: one command per line; LF or CRLF line ends; blank lines and lines
// whose first non-blank character is '#' are ignored. Exactly one space
// separates the command from <text>; the rest of the line, including any
// further spaces, is the text. Numbers are unsigned decimal.
//   out <text>                 stdout: text + CR LF
//   err <text>                 stderr: text + CR LF
//   outraw <text>              stdout: text
//   errraw <text>              stderr: text
//   crt <out|err> <text>       text + CR LF through the C runtime's descriptor
//                              1 or 2 (binary mode), as a tool using stdio
//                              writes; the runtime takes those from the
//                              descriptor table in the start-up record when
//                              its parent left one there
//   argv                       stdout: "argc=<n>" CR LF, then "argv[<i>]=<arg>"
//                              CR LF for each i >= 1, arg escaped
//   burst <out|err> <count>    count bytes in one WriteFile call: lines
//                              "line 000000 abcdefghijklmnopqrstuvwxyz0123456789"
//                              CR LF (50 bytes each, numbered from 0, modulo
//                              1000000), cut at exactly count bytes
//   sleep <ms>
//   repeat <n> <ms> <out|err> <text>
//                              n times: text + CR LF, then sleep ms
//   close-output               close the stdout and stderr handles; later
//                              writes are skipped and not recorded
//   spawn <name>               start "<exe>" --script <name> with inherited
//                              handles (so it holds the pipe); do not wait
//   exit <code>                end now with that exit code
// The end of the script exits with 0. Any other line writes
// "fake-avrdude: bad script line: <line>" CR LF to stderr and exits with 2.
//
// Escapes in <text>: \\ \r \n \t and \xHH (two hex digits, any byte, \x00
// included); other bytes pass through unchanged (e.g. GBK text). The log and
// the argv command escape the same way: backslash, CR, LF and TAB as above,
// other bytes < 0x20 and 0x7F as \xHH, everything else as is.
//
// A failed write (e.g. the reader closed the pipe) is logged as WRITE-FAILED
// and the script goes on; only the bytes that really went out are recorded in
// fake-avrdude.out.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <fcntl.h>
#include <io.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "script_text.h"

// The arguments must reach the log exactly as the CRT split them, unglobbed.
extern "C" {
int _dowildcard = 0;
}

namespace {

std::wstring g_dir;  // exe directory, with trailing backslash
std::wstring g_exe;
HANDLE g_log = INVALID_HANDLE_VALUE;
HANDLE g_out_record = INVALID_HANDLE_VALUE;
HANDLE g_std[2] = {nullptr, nullptr};  // [0] stdout, [1] stderr
bool g_output_closed = false;

HANDLE open_append(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void append(HANDLE h, const char* data, size_t len) {
  if (h == INVALID_HANDLE_VALUE || len == 0) return;
  DWORD written = 0;
  WriteFile(h, data, static_cast<DWORD>(len), &written, nullptr);
}

void log_line(const std::string& line) {
  std::string s = line + "\r\n";
  append(g_log, s.data(), s.size());
}

std::string escape(const std::string& in) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : in) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else
      out += static_cast<char>(c);
  }
  return out;
}

bool parse_number(const std::string& s, DWORD& value) {
  if (s.empty() || s.size() > 10) return false;
  unsigned long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > 0xFFFFFFFFull) return false;
  value = static_cast<DWORD>(v);
  return true;
}

bool parse_stream(const std::string& s, int& stream) {
  if (s == "out")
    stream = 0;
  else if (s == "err")
    stream = 1;
  else
    return false;
  return true;
}

void log_failed_write(int stream, size_t left, DWORD error) {
  log_line(std::string("WRITE-FAILED ") + (stream == 0 ? "out " : "err ") + std::to_string(left) + " " +
           std::to_string(error));
}

void emit(int stream, const char* data, size_t len) {
  if (g_output_closed || len == 0) return;
  size_t done = 0;
  while (done < len) {
    DWORD written = 0;
    if (!WriteFile(g_std[stream], data + done, static_cast<DWORD>(len - done), &written, nullptr) || written == 0) {
      log_failed_write(stream, len - done, GetLastError());
      break;
    }
    append(g_out_record, data + done, written);
    done += written;
  }
}

void emit_crt(int stream, const std::string& s) {
  const int fd = stream + 1;
  _setmode(fd, _O_BINARY);
  size_t done = 0;
  while (done < s.size()) {
    const int written = _write(fd, s.data() + done, static_cast<unsigned>(s.size() - done));
    if (written <= 0) {
      log_failed_write(stream, s.size() - done, GetLastError());
      break;
    }
    append(g_out_record, s.data() + done, static_cast<size_t>(written));
    done += static_cast<size_t>(written);
  }
}

void emit(int stream, const std::string& s) { emit(stream, s.data(), s.size()); }

[[noreturn]] void finish(DWORD code) {
  log_line("END " + std::to_string(code));
  ExitProcess(code);
}

[[noreturn]] void bad_line(const std::string& line) {
  emit(1, "fake-avrdude: bad script line: " + line + "\r\n");
  finish(2);
}

void burst(int stream, DWORD count) {
  static const char tail[] = " abcdefghijklmnopqrstuvwxyz0123456789\r\n";
  std::string data;
  data.reserve(count + 64);
  for (unsigned n = 0; data.size() < count; n = (n + 1) % 1000000) {
    char number[8];
    std::string digits = std::to_string(n);
    std::memset(number, '0', 6);
    std::memcpy(number + 6 - digits.size(), digits.data(), digits.size());
    data += "line ";
    data.append(number, 6);
    data += tail;
  }
  emit(stream, data.data(), count);
}

void close_output() {
  if (g_output_closed) return;
  CloseHandle(g_std[0]);
  // Burnlark hands the same pipe handle in as both stdout and stderr.
  if (g_std[1] != g_std[0]) CloseHandle(g_std[1]);
  SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
  SetStdHandle(STD_ERROR_HANDLE, nullptr);
  g_std[0] = g_std[1] = nullptr;
  g_output_closed = true;
}

std::wstring widen(const std::string& s) {
  if (s.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
  return w;
}

void spawn(const std::string& script_name) {
  std::wstring name = widen(script_name);
  if (name.find_first_of(L" \t") != std::wstring::npos) name = L"\"" + name + L"\"";
  std::wstring cmd = L"\"" + g_exe + L"\" --script " + name;
  STARTUPINFOW si;
  std::memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = g_std[0];
  si.hStdError = g_std[1];
  PROCESS_INFORMATION pi;
  if (!CreateProcessW(g_exe.c_str(), &cmd[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    emit(1, "fake-avrdude: spawn failed: " + std::to_string(GetLastError()) + "\r\n");
    return;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

// Started with a console of its own, Wine's console host is our child and
// inherits every inheritable handle of ours, the caller's pipe included, which
// it holds until we exit; Windows' holds none. Letting go of a console we do
// not write to, and waiting for its host to go, leaves the pipe and our
// caller's process tree as they would be on Windows.
void let_go_of_console() {
  if (!FreeConsole()) return;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32W entry;
  std::memset(&entry, 0, sizeof entry);
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID != GetCurrentProcessId() || _wcsicmp(entry.szExeFile, L"conhost.exe") != 0) continue;
    HANDLE host = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID);
    if (!host) continue;
    WaitForSingleObject(host, 5000);
    CloseHandle(host);
  }
  CloseHandle(snapshot);
}

// Returns false when the line is not a valid command.
bool run_line(const std::string& line, int argc, char** argv) {
  size_t space = line.find(' ');
  std::string cmd = line.substr(0, space);
  std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
  std::vector<std::string> words;  // for commands that take numbers
  for (size_t pos = 0; pos <= rest.size();) {
    size_t next = rest.find(' ', pos);
    if (next == std::string::npos) next = rest.size();
    words.push_back(rest.substr(pos, next - pos));
    pos = next + 1;
  }
  std::string text;
  int stream = 0;
  DWORD a = 0, b = 0;

  if (cmd == "out" || cmd == "err" || cmd == "outraw" || cmd == "errraw") {
    if (!fake_avrdude::Unescape(rest, text)) return false;
    if (cmd.size() == 3) text += "\r\n";
    emit(cmd[0] == 'o' ? 0 : 1, text);
  } else if (cmd == "crt") {
    if (words.size() < 2 || !parse_stream(words[0], stream) ||
        !fake_avrdude::Unescape(rest.substr(words[0].size() + 1), text))
      return false;
    emit_crt(stream, text + "\r\n");
  } else if (cmd == "argv" && space == std::string::npos) {
    std::string s = "argc=" + std::to_string(argc) + "\r\n";
    for (int i = 1; i < argc; ++i) s += "argv[" + std::to_string(i) + "]=" + escape(argv[i]) + "\r\n";
    emit(0, s);
  } else if (cmd == "burst") {
    if (words.size() != 2 || !parse_stream(words[0], stream) || !parse_number(words[1], a)) return false;
    burst(stream, a);
  } else if (cmd == "sleep") {
    if (words.size() != 1 || !parse_number(words[0], a)) return false;
    Sleep(a);
  } else if (cmd == "repeat") {
    if (words.size() < 3 || !parse_number(words[0], a) || !parse_number(words[1], b) || !parse_stream(words[2], stream))
      return false;
    size_t skip = words[0].size() + words[1].size() + words[2].size() + 3;
    if (!fake_avrdude::Unescape(skip <= rest.size() ? rest.substr(skip) : std::string(), text)) return false;
    text += "\r\n";
    for (DWORD i = 0; i < a; ++i) {
      emit(stream, text);
      Sleep(b);
    }
  } else if (cmd == "close-output" && space == std::string::npos) {
    close_output();
  } else if (cmd == "spawn") {
    if (rest.empty()) return false;
    spawn(rest);
  } else if (cmd == "exit") {
    if (words.size() != 1 || !parse_number(words[0], a)) return false;
    finish(a);
  } else {
    return false;
  }
  return true;
}

bool read_file(const std::wstring& path, std::string& content) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  content.clear();
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) content.append(buf, got);
  CloseHandle(h);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<wchar_t> path(32768);
  DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  g_exe.assign(path.data(), n);
  g_dir = g_exe.substr(0, g_exe.find_last_of(L"\\/") + 1);

  g_std[0] = GetStdHandle(STD_OUTPUT_HANDLE);
  g_std[1] = GetStdHandle(STD_ERROR_HANDLE);
  if (GetFileType(g_std[0]) != FILE_TYPE_CHAR && GetFileType(g_std[1]) != FILE_TYPE_CHAR) let_go_of_console();
  g_log = open_append(g_dir + L"fake-avrdude.log");
  g_out_record = open_append(g_dir + L"fake-avrdude.out");

  // One append for the whole header keeps it contiguous when a spawned copy logs too.
  std::string header = "BEGIN " + std::to_string(GetCurrentProcessId()) + "\r\n";
  header += "CMDLINE " + escape(GetCommandLineA()) + "\r\n";
  char cwd[MAX_PATH * 4] = {};
  GetCurrentDirectoryA(sizeof cwd, cwd);
  header += "CWD " + escape(cwd) + "\r\n";
  for (int i = 1; i < argc; ++i) header += "ARG " + escape(argv[i]) + "\r\n";
  append(g_log, header.data(), header.size());

  std::wstring script_path = g_dir + L"fake-avrdude.script";
  if (argc >= 3 && std::strcmp(argv[1], "--script") == 0) script_path = g_dir + widen(argv[2]);

  std::string script;
  if (!read_file(script_path, script)) script = "argv\nexit 0\n";
  if (script.compare(0, 3, "\xEF\xBB\xBF") == 0) script.erase(0, 3);

  for (size_t pos = 0; pos < script.size();) {
    size_t eol = script.find('\n', pos);
    if (eol == std::string::npos) eol = script.size();
    std::string line = script.substr(pos, eol - pos);
    pos = eol + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    if (!run_line(line.substr(first), argc, argv)) bad_line(line);
  }
  finish(0);
}
