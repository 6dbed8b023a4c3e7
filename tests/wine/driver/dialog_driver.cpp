/*
 * Drives a Burnlark process from outside, so that tests can start it, type, click, read its
 * controls and wait for its end. Start or SpawnFromC comes first: they fill process_ and dialog_,
 * which the other methods rely on, and End clears both. Actions that may open a modal dialog are
 * posted, so the test goes on and can wait for that dialog; text and choices are sent, so the
 * program has handled them on return. Text travels as UTF-16 and is converted from and to code
 * page 936 here. Free functions beside the class handle paths, files, helper programs and dialogs
 * found by their owner.
 */
#include "driver/dialog_driver.h"

#include <commctrl.h>
#include <process.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "resource.h"

#include <gtest/gtest.h>

namespace driver {

// Cross-process ANSI messages are unreliable under Wine; go through UTF-16.
// The tests' texts are code page 936, as the program's are, whatever the
// prefix's own code page.
std::wstring Widen(const std::string& text) {
  // MultiByteToWideChar takes a length of 0 as an error, so empty text never reaches it.
  if (text.empty()) return std::wstring();
  // The first call only measures. With an explicit length no NUL is counted, so n is exactly the
  // result's size: the four bytes of "固件" give n = 2.
  const int n = MultiByteToWideChar(936, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(n, L'\0');
  MultiByteToWideChar(936, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

namespace {

// The way back from Widen. A character that code page 936 lacks is replaced, so a test about such
// names has to compare the wide text instead.
std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int n = WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(n, '\0');
  WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), &text[0], n, nullptr, nullptr);
  return text;
}

// Carries the search into the EnumWindows callback and the result out of it; found stays null when
// nothing matches.
struct FindDialog {
  DWORD processId;
  HWND owner;
  HWND found;
};

// Returning FALSE ends the enumeration, so the first match wins.
BOOL CALLBACK FindDialogProc(HWND hwnd, LPARAM param) {
  auto* find = reinterpret_cast<FindDialog*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  char cls[64] = {};
  GetClassNameA(hwnd, cls, sizeof cls);
  // "#32770" is the system's own dialog class, which message boxes and file dialogs have; the main
  // dialog's template names a class of its own.
  const bool dialog = std::string(cls) == "#32770" || std::string(cls) == BURNLARK_DIALOG_CLASS;
  // GW_OWNER gives null for an unowned window, so a null owner finds the main dialog and passes
  // over the boxes it owns.
  if (pid == find->processId && dialog && IsWindowVisible(hwnd) && GetWindow(hwnd, GW_OWNER) == find->owner) {
    find->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The folder of the program that process `id` runs, with its last
// backslash; empty when the system will not say.
std::wstring ProgramFolder(DWORD id) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (!process) return std::wstring();
  wchar_t path[MAX_PATH] = {};
  // On the way in the size is the buffer's capacity, on the way out the path's length without its
  // NUL.
  DWORD size = MAX_PATH;
  const BOOL known = QueryFullProcessImageNameW(process, 0, path, &size);
  CloseHandle(process);
  if (!known) return std::wstring();
  const std::wstring program(path, size);
  const std::size_t slash = program.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : program.substr(0, slash + 1);
}

HWND FindProcessDialog(DWORD processId, HWND owner) {
  FindDialog find = {processId, owner, nullptr};
  // The result is not looked at: EnumWindows also returns FALSE when the callback stops it, which
  // here means success.
  EnumWindows(FindDialogProc, reinterpret_cast<LPARAM>(&find));
  return find.found;
}

}  // namespace

// Wine maps drive Z: to the Unix root, so "/tmp/a" becomes "Z:\tmp\a". The path must be absolute,
// or it would depend on the drive's current folder.
std::string UnixToWindowsPath(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Replaces `to` even while another process holds it for a moment: 100 attempts with 20 ms between
// them give it about two seconds. A lasting error is retried just as long, and the last one is
// returned.
DWORD MoveOver(const std::string& from, const std::string& to) {
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return ERROR_SUCCESS;
    error = GetLastError();
    Sleep(20);
  }
  return error;
}

// Returns the exit code, or -1 when the file cannot be made, the program does not start or it
// outlasts ms. The type is wider than DWORD so that an exit code of 0xFFFFFFFF stays distinct from
// -1. A program that outlasts ms is left running.
long long RunToFile(const std::string& exe, const std::string& arguments, const std::string& folder,
                    const std::string& into, DWORD ms) {
  // The TRUE makes the file handle inheritable; without it the child could not write to the handle
  // named in its startup data.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE file = CreateFileA(into.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  STARTUPINFOA start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdOutput = start.hStdError = file;
  // The quoted program name fills argv[0], so the arguments start at argv[1] even if the path has
  // blanks.
  std::string line = "\"" + exe + "\" " + arguments;
  PROCESS_INFORMATION process = {};
  const BOOL started = CreateProcessA(exe.c_str(), &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                      folder.empty() ? nullptr : folder.c_str(), &start, &process);
  // The child holds its own copy by now; closing ours leaves the file open only as long as the
  // child keeps it.
  CloseHandle(file);
  if (!started) return -1;
  long long status = -1;
  DWORD code = 0;
  if (WaitForSingleObject(process.hProcess, ms) == WAIT_OBJECT_0 && GetExitCodeProcess(process.hProcess, &code)) {
    status = code;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

// The variable holds a Unix path. Unset and empty look the same to the caller: both give an empty
// string.
std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? UnixToWindowsPath(value) : std::string();
}

// Counts the lines that begin with prefix: "ab" in "ab\nab ab" is found at 0, 3 and 6, and the
// last is not counted, as a blank precedes it. The search advances by the prefix's length, so
// prefix must not be empty.
int CountLines(const std::string& text, const std::string& prefix) {
  int count = 0;
  for (std::size_t pos = 0; (pos = text.find(prefix, pos)) != std::string::npos; pos += prefix.size()) {
    if (pos == 0 || text[pos - 1] == '\n') ++count;
  }
  return count;
}

// Asks Wine itself, through a kernel32 export that Windows does not have; hence the lookup at run
// time and the empty answer without it.
std::string WindowsToUnixPath(const std::string& windowsPath) {
  using UnixFileName = char*(CDECL*)(LPCWSTR);
  const auto unixFileName = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unixFileName) return std::string();
  char* unixPath = unixFileName(Widen(windowsPath).c_str());
  if (!unixPath) return std::string();
  std::string result(unixPath);
  // Wine allocates the name on the process heap and leaves it to the caller, so it is freed once
  // copied.
  HeapFree(GetProcessHeap(), 0, unixPath);
  return result;
}

// A file that cannot be opened reads as empty, just as an empty one does; use FileExists to tell
// them apart. Binary mode keeps each \r\n as it is.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Replaces the whole file. In text mode a \r\n in bytes would be written as \r\r\n.
void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// True for a folder as well. The file is not opened for reading, so one that another process has
// locked still counts.
bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Makes a new folder and returns its path, or an empty string. The number starts at the process id
// and rises past folders left by earlier runs: if "x-40" exists, process 40 gets "x-41".
std::string MakeTestFolder(const std::string& name) {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const std::string root = std::string(temp) + "burnlark-tests";
  CreateDirectoryA(root.c_str(), nullptr);
  for (unsigned n = 0; n < 1000; ++n) {
    const std::string folder = root + "\\" + name + "-" + std::to_string(GetCurrentProcessId() + n);
    // Creating is itself the test for existence, so two processes cannot be given the same folder.
    if (CreateDirectoryA(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return std::string();
}

// The condition is tested before the clock, so a timeout of 0 still tests it once, and it gets a
// last test after the final sleep.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Burnlark::~Burnlark() { End(); }

// May be called repeatedly: the destructor and both ways of starting call it. A process still
// running is killed with code 99 and given up to five seconds to go.
void Burnlark::End() {
  if (process_.hProcess) {
    if (Running()) {
      TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, 5000);
    }
    CloseHandle(process_.hProcess);
    // SpawnFromC leaves no thread handle, so this one may be null.
    if (process_.hThread) CloseHandle(process_.hThread);
  }
  // Without this, the next End would close the same handles a second time.
  process_ = {};
  dialog_ = nullptr;
}

// False can also mean that the program started but showed no main dialog within 20 seconds.
// process_ stays filled then, so WaitForExit can still tell how it ended.
bool Burnlark::Start(const std::string& exePath, const std::string& folder, const std::wstring& arguments) {
  if (!StartProcess(exePath, folder, arguments)) return false;
  WaitForInputIdle(process_.hProcess, 10000);
  return WaitUntil([this] { return (dialog_ = FindProcessDialog(process_.dwProcessId, nullptr)) != nullptr; },
                   std::chrono::seconds(20));
}

// Does not wait for a window, and dialog_ stays null; this suits a run that may end without
// showing its dialog.
bool Burnlark::StartProcess(const std::string& exePath, const std::string& folder, const std::wstring& arguments) {
  // A restart while the last one still runs would leave it behind, holding
  // the test runner's output open to the end.
  End();
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  // Wide, so that a test can hand over a name outside the code page as Explorer would.
  std::wstring line = L"\"" + Widen(exePath) + L"\"";
  if (!arguments.empty()) line += L" " + arguments;
  if (!CreateProcessW(Widen(exePath).c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, Widen(folder).c_str(),
                      &startup, &process_)) {
    process_ = {};
    return false;
  }
  return true;
}

// Starts the program through the C runtime, which lets the child inherit open files, where
// StartProcess turns inheritance off.
bool Burnlark::SpawnFromC(const std::string& exePath, const std::string& folder) {
  End();
  // _spawn starts the child in our current folder.
  char previous[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, previous);
  if (!SetCurrentDirectoryA(folder.c_str())) return false;
  // _spawnl joins the arguments with blanks and adds no quotes, so a path with blanks would fall
  // apart into several arguments.
  const std::string quoted = "\"" + exePath + "\"";
  const intptr_t handle = _spawnl(_P_NOWAIT, exePath.c_str(), quoted.c_str(), static_cast<char*>(nullptr));
  // Restored before the result is checked, so the test runner's own folder comes back on failure
  // too.
  SetCurrentDirectoryA(previous);
  if (handle == -1) return false;
  process_ = {};
  process_.hProcess = reinterpret_cast<HANDLE>(handle);
  // _spawnl returns only a process handle, while the search for the dialog goes by process id.
  process_.dwProcessId = GetProcessId(process_.hProcess);
  WaitForInputIdle(process_.hProcess, 10000);
  return WaitUntil([this] { return (dialog_ = FindProcessDialog(process_.dwProcessId, nullptr)) != nullptr; },
                   std::chrono::seconds(20));
}

// The system carries WM_GETTEXT's buffer across processes. The time limits turn a hung program
// into an empty text instead of a hung test.
std::wstring Burnlark::WindowTextWide(HWND hwnd) const {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 10000, &length)) return std::wstring();
  // One more for the NUL that WM_GETTEXT writes. The resize below drops it, and shortens the text
  // if fewer characters came than were announced.
  std::wstring wide(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(&wide[0]), SMTO_NORMAL, 10000, &copied);
  wide.resize(copied);
  return wide;
}

std::string Burnlark::WindowText(HWND hwnd) const { return Narrow(WindowTextWide(hwnd)); }

std::string Burnlark::Text(int id) const { return WindowText(Item(id)); }

std::wstring Burnlark::TextWide(int id) const { return WindowTextWide(Item(id)); }

void Burnlark::SetText(int id, const std::string& text) { SetTextWide(id, Widen(text)); }

// Sent, not posted: the edit's change notification has been handled on return, so a test can read
// the preview at once.
void Burnlark::SetTextWide(int id, const std::wstring& text) {
  SendMessageW(Item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Besides answering, it records a test failure that names the control and the reason. Existence is
// checked first, as the other two checks need a window.
bool Burnlark::Clickable(int id) const {
  HWND control = Item(id);
  const char* refusal = !control                    ? "does not exist"
                        : !IsWindowVisible(control) ? "is hidden"
                        : !IsWindowEnabled(control) ? "is disabled"
                                                    : nullptr;
  if (!refusal) return true;
  // Wine hands BM_CLICK to a disabled button all the same: the refusal is ours.
  // The caption goes to the log in UTF-8, which is how a Linux terminal reads it.
  wchar_t caption[64] = {};
  DWORD_PTR copied = 0;
  if (control) {
    SendMessageTimeoutW(control, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(caption), SMTO_NORMAL, 5000, &copied);
  }
  // Large enough: at most 63 UTF-16 units of up to three bytes each, plus the NUL, make 190 bytes.
  char utf8[256] = {};
  WideCharToMultiByte(CP_UTF8, 0, caption, -1, utf8, sizeof utf8, nullptr, nullptr);
  ADD_FAILURE() << "control " << id << " (\"" << utf8 << "\") " << refusal << ": a user could not click it";
  return false;
}

// Posted, because a button's handler may run a modal dialog and a sent message would return only
// after it closed. True means that the click is queued, not yet handled.
bool Burnlark::Click(int id) { return Clickable(id) && PostMessageW(Item(id), BM_CLICK, 0, 0); }

// Skips Clickable, so the message reaches a disabled button and no failure is recorded.
void Burnlark::ClickEvenIfDisabled(int id) { PostMessageW(Item(id), BM_CLICK, 0, 0); }

// A posted key passes through the program's message loop, where dialog keys such as Enter are
// turned into button presses; a sent one would bypass that.
void Burnlark::PressKey(int id, WPARAM key) { PostMessageW(Item(id), WM_KEYDOWN, key, 0); }

// With TRUE the message takes a window handle. The dialog moves the focus itself, which SetFocus
// cannot do from another process, and keeps its default button in step.
void Burnlark::Focus(int id) { SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(id)), TRUE); }

void Burnlark::TypeText(int id, const std::string& text) { TypeTextWide(id, Widen(text)); }

// Characters go in at the caret or over the selection; nothing is cleared first. Each is handled
// before the next is sent.
void Burnlark::TypeTextWide(int id, const std::wstring& text) {
  Focus(id);
  for (wchar_t c : text) SendMessageW(Item(id), WM_CHAR, c, 1);
}

// The return value says whether the dialog replied within ms, and *answer what it replied, so a
// reply of 0 differs from silence.
bool Burnlark::SendToDialog(UINT message, WPARAM wParam, LPARAM lParam, DWORD ms, LRESULT* answer) {
  DWORD_PTR result = 0;
  const bool answered = SendMessageTimeoutW(dialog_, message, wParam, lParam, SMTO_NORMAL, ms, &result) != 0;
  if (answer) *answer = static_cast<LRESULT>(result);
  return answered;
}

// Changes the current folder of the running program: the path is copied into its memory and
// SetCurrentDirectoryW runs there as a thread. That works because the function, like a thread's,
// takes one pointer and returns 32 bits.
bool Burnlark::MoveCurrentFolder(const std::string& folder) {
  const std::wstring wide = Widen(folder);
  const SIZE_T bytes = (wide.size() + 1) * sizeof(wchar_t);
  void* remote = VirtualAllocEx(process_.hProcess, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!remote || !WriteProcessMemory(process_.hProcess, remote, wide.c_str(), bytes, nullptr)) return false;
  // kernel32 lies at the same address in every process of a session.
  const auto set = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetCurrentDirectoryW")));
  HANDLE thread = CreateRemoteThread(process_.hProcess, nullptr, 0, set, remote, 0, nullptr);
  if (!thread) return false;
  DWORD moved = 0;
  // The thread's exit code is the function's result. It is read only after the wait, since a
  // running thread reports STILL_ACTIVE, which is not 0 either.
  const bool ended = WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0 && GetExitCodeThread(thread, &moved);
  CloseHandle(thread);
  return ended && moved != 0;
}

void Burnlark::CloseBox() { PostMessageW(dialog_, WM_SYSCOMMAND, SC_CLOSE, 0); }

// Posted, as a command such as IDM_ABOUT opens a modal box and would hold a sender until it
// closes.
void Burnlark::SystemCommand(WPARAM command) { PostMessageW(dialog_, WM_SYSCOMMAND, command, 0); }

std::vector<std::string> Burnlark::ComboEntries(int id) const {
  std::vector<std::string> entries;
  const LRESULT count = SendMessageW(Item(id), CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(Item(id), CB_GETLBTEXTLEN, i, 0);
    std::wstring wide(length + 1, L'\0');
    const LRESULT copied = SendMessageW(Item(id), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(&wide[0]));
    // A failed read gives CB_ERR, a negative number, and becomes an empty entry, so indexes still
    // match the list's.
    wide.resize(copied > 0 ? copied : 0);
    entries.push_back(Narrow(wide));
  }
  return entries;
}

// CB_GETCURSEL answers -1 when nothing is chosen, which gives "(none)".
std::string Burnlark::ComboText(int id) const {
  const int at = ComboSelection(id);
  const std::vector<std::string> entries = ComboEntries(id);
  return at >= 0 && at < static_cast<int>(entries.size()) ? entries[at] : "(none)";
}

int Burnlark::ComboSelection(int id) const { return static_cast<int>(SendMessageW(Item(id), CB_GETCURSEL, 0, 0)); }

void Burnlark::ChooseComboEntry(int id, int index) {
  SendMessageW(Item(id), CB_SETCURSEL, index, 0);
  // A user's choice raises CBN_SELCHANGE; CB_SETCURSEL alone does not.
  SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(id)));
}

// WM_NULL does nothing, so a reply shows only that the window's thread takes messages. Sent
// messages overtake posted ones: a reply does not prove that an earlier Click or PressKey has been
// handled.
bool Burnlark::Responds(DWORD ms) const {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(dialog_, WM_NULL, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, ms, &result) != 0;
}

namespace {

// In units of 100 ns; 0 means that the time could not be read.
ULONGLONG CreationTime(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

// Counts direct children only; -1 means that no process list could be had.
int Burnlark::ChildProcesses() const {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  const ULONGLONG started = CreationTime(process_.hProcess);
  int count = 0;
  PROCESSENTRY32W entry = {};
  // Process32FirstW fails unless the structure's size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID != process_.dwProcessId) continue;
    // Wine hands out process ids again: a process older than Burnlark that
    // names Burnlark's id as its parent's (services.exe, started by the
    // prefix's first program) was started by an earlier holder of that id.
    HANDLE child = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    const ULONGLONG created = child ? CreationTime(child) : 0;
    if (child) CloseHandle(child);
    // With Burnlark created at 500, a process from 100 is skipped and one from 600 counted. A
    // process whose time is unknown is counted, so that no child goes unnoticed.
    if (created != 0 && created < started) continue;
    ++count;
  }
  CloseHandle(snapshot);
  return count;
}

// Returns 0 when the list cannot be had, so a caller comparing two counts should check for that.
DWORD Burnlark::HandleCount() const {
  // GetProcessHandleCount answers 0 for another process under Wine; the
  // system-wide handle list names every handle's owner.
  using Query = LONG(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
  const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) return 0;
  std::vector<char> buffer(1 << 20);
  for (int attempt = 0; attempt < 8; ++attempt) {
    ULONG needed = 0;
    const LONG status =
        query(16 /* SystemHandleInformation */, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == 0) {
      const auto* info = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(buffer.data());
      DWORD count = 0;
      for (ULONG i = 0; i < info->Count; ++i) {
        if (info->Handle[i].OwnerPid == process_.dwProcessId) ++count;
      }
      return count;
    }
    // The list may grow between two calls, hence the margin: with a buffer of 1048576 bytes and
    // 3000000 needed, the larger of 2097152 and 3004096 is taken.
    buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 4096));
  }
  return 0;
}

// Ends what Burnlark started, at any depth, but not Burnlark itself, and returns how many
// processes it could end. It works from one snapshot, so processes started later are missed.
int Burnlark::KillDescendants() const {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  std::vector<PROCESSENTRY32W> all;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    all.push_back(entry);
  }
  CloseHandle(snapshot);
  // A grandchild keeps its parent's id after the parent has gone.
  std::vector<DWORD> tree = {process_.dwProcessId};
  // The tree grows while it is walked, so each process found is searched for children in turn. An
  // index stays valid when push_back moves the vector; an iterator would not.
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (const PROCESSENTRY32W& e : all) {
      if (e.th32ParentProcessID == tree[i] && e.th32ProcessID != tree[i]) tree.push_back(e.th32ProcessID);
    }
  }
  // Once that parent has gone the tree loses the grandchild's trail; but the
  // tool runs from Burnlark's folder, and so does what it started of itself.
  const std::wstring folder = ProgramFolder(process_.dwProcessId);
  for (const PROCESSENTRY32W& e : all) {
    // Without the check for an empty folder, an unknown one would equal that of each process whose
    // path cannot be read, and those would be killed too.
    if (!folder.empty() && std::find(tree.begin(), tree.end(), e.th32ProcessID) == tree.end() &&
        _wcsicmp(ProgramFolder(e.th32ProcessID).c_str(), folder.c_str()) == 0) {
      tree.push_back(e.th32ProcessID);
    }
  }
  int killed = 0;
  // Starts at 1 because tree[0] is Burnlark.
  for (std::size_t i = 1; i < tree.size(); ++i) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, tree[i]);
    if (process && TerminateProcess(process, 9)) ++killed;
    if (process) CloseHandle(process);
  }
  return killed;
}

// On a timeout *exitCode is left as it was. The handle stays open, so the wait can be repeated.
bool Burnlark::WaitForExit(DWORD ms, DWORD* exitCode) {
  if (WaitForSingleObject(process_.hProcess, ms) != WAIT_OBJECT_0) return false;
  if (exitCode) GetExitCodeProcess(process_.hProcess, exitCode);
  return true;
}

// A wait of 0 only looks. Without a process the wait fails rather than times out, so the answer is
// false.
bool Burnlark::Running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

// Acts as the shell does on a drop: builds the block here, copies it into the program's memory and
// posts its address there. True means that the message is queued.
bool Burnlark::DropFiles(const std::vector<std::wstring>& names, POINT clientPoint, bool inClientArea) {
  // The layout Wine's drag and drop builds: the header, then the names, each
  // ending in a NUL, and one more NUL.
  std::wstring list;
  // "a" and "b" become a, NUL, b, NUL, and the line below adds the closing NUL. The NUL is added
  // as a character, because as a string literal it would add nothing.
  for (const std::wstring& name : names) list += name + L'\0';
  list += L'\0';
  DROPFILES header = {};
  // The names' offset from the start of the block; they follow the header directly.
  header.pFiles = sizeof header;
  header.pt = clientPoint;
  header.fNC = !inClientArea;
  header.fWide = TRUE;
  std::string block(reinterpret_cast<const char*>(&header), sizeof header);
  block.append(reinterpret_cast<const char*>(list.data()), list.size() * sizeof(wchar_t));

  // Left to the process's end: DragFinish hands the block to GlobalFree, which
  // does not own it and lets it be.
  void* remote = VirtualAllocEx(process_.hProcess, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!remote) return false;
  SIZE_T written = 0;
  if (!WriteProcessMemory(process_.hProcess, remote, block.data(), block.size(), &written) || written != block.size()) {
    return false;
  }
  return PostMessageW(dialog_, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0) != FALSE;
}

// Gives the point in the dialog's client coordinates, as DropFiles takes it.
POINT Burnlark::ClientCentreOf(int id) const {
  RECT rect = {};
  GetWindowRect(Item(id), &rect);
  POINT point = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  ScreenToClient(dialog_, &point);
  return point;
}

// For dialogs other than the main one. ASSERT_TRUE leaves only this function, so the caller goes
// on after a failure unless it checks for one.
void ClickButton(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  ASSERT_TRUE(button && IsWindowEnabled(button) && IsWindowVisible(button)) << "control " << id << " takes no click";
  PostMessageW(button, BM_CLICK, 0, 0);
}

// Returns null when the time runs out. The dialog must be visible to be found.
HWND WaitForDialogOwnedBy(DWORD processId, HWND owner, DWORD ms) {
  HWND found = nullptr;
  WaitUntil([&] { return (found = FindProcessDialog(processId, owner)) != nullptr; }, std::chrono::milliseconds(ms));
  return found;
}

HWND Burnlark::WaitForOwnedDialog(DWORD ms) const { return WaitForDialogOwnedBy(process_.dwProcessId, dialog_, ms); }

// Covers direct children only. Empty captions keep their place in the list.
std::vector<std::wstring> StaticTextsWide(HWND dialog) {
  std::vector<std::wstring> texts;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char cls[64] = {};
    GetClassNameA(child, cls, sizeof cls);
    if (std::string(cls) != "Static") continue;
    const int length = GetWindowTextLengthW(child);
    std::wstring wide(length + 1, L'\0');
    wide.resize(GetWindowTextW(child, &wide[0], length + 1));
    texts.push_back(wide);
  }
  return texts;
}

std::string StaticTextLines(HWND dialog) {
  std::string all;
  for (const std::string& text : StaticTexts(dialog)) all += text + "\n";
  return all;
}

std::vector<std::string> StaticTexts(HWND dialog) {
  std::vector<std::string> texts;
  for (const std::wstring& wide : StaticTextsWide(dialog)) texts.push_back(Narrow(wide));
  return texts;
}

}  // namespace driver

namespace driver {

// The system does not carry a list view message's pointers across processes, so the item and its
// text buffer must lie in the program's own memory. Text beyond 255 characters is cut, and a
// failure gives an empty string.
std::string Burnlark::ListViewText(HWND list, int row, int column) const {
  constexpr SIZE_T kChars = 256;
  HANDLE process = process_.hProcess;
  void* remote = VirtualAllocEx(process, nullptr, sizeof(LVITEMW) + kChars * sizeof(wchar_t), MEM_COMMIT | MEM_RESERVE,
                                PAGE_READWRITE);
  if (!remote) return std::string();
  LVITEMW item = {};
  item.iSubItem = column;
  item.cchTextMax = kChars;
  // An address in the program's memory, just behind the item; it must not be dereferenced here.
  item.pszText = reinterpret_cast<wchar_t*>(static_cast<char*>(remote) + sizeof(LVITEMW));
  std::wstring text(kChars, L'\0');
  DWORD_PTR length = 0;
  if (WriteProcessMemory(process, remote, &item, sizeof item, nullptr) &&
      SendMessageTimeoutW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote),
                          SMTO_NORMAL, 10000, &length) &&
      ReadProcessMemory(process, item.pszText, &text[0], kChars * sizeof(wchar_t), nullptr)) {
    text.resize(std::min<std::size_t>(length, kChars));
  } else {
    text.clear();
  }
  // Reached after success and failure alike, so repeated reads do not pile up memory in the
  // program.
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  return Narrow(text);
}

}  // namespace driver
