// Drives a running Burnlark.exe from another process, through its control
// ids, the way a user would: typing, clicking, choosing, closing.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace driver {

// Paths here are Windows paths; texts are code page 936 bytes.
std::string UnixToWindowsPath(const std::string& unixPath);
// Wine's own mapping; empty outside Wine.
std::string WindowsToUnixPath(const std::string& windowsPath);
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// A fresh folder of its own for one test, under the system's temp folder;
// empty if none can be made.
std::string MakeTestFolder(const std::string& name);

// Polls `done` until it holds or `timeout` passes; returns whether it held.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// The Unix path in environment variable `name` as a Windows path; empty when
// the variable is unset or empty.
std::string FromEnvironment(const char* name);

// Puts `from` in the place of `to` in one step, as a test changes a file that
// another program may read at any moment; a refusal (the reader's open file,
// under Wine) is tried again for up to two seconds. The last error otherwise.
DWORD MoveOver(const std::string& from, const std::string& to);

// Runs `exe` with `arguments` in `folder` (empty: this one), without a window,
// its output and errors into the file `into`. Its exit status; -1 when it could
// not start or did not end within `ms`.
long long RunToFile(const std::string& exe, const std::string& arguments, const std::string& folder,
                    const std::string& into, DWORD ms);

// How many lines of `text` begin with `prefix`.
int CountLines(const std::string& text, const std::string& prefix);
// Text in the ANSI code page as UTF-16.
std::wstring Widen(const std::string& text);

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Burnlark {
 public:
  Burnlark() = default;
  ~Burnlark();  // ends the process if it still runs
  Burnlark(const Burnlark&) = delete;
  Burnlark& operator=(const Burnlark&) = delete;

  // Starts `exePath` with `folder` as its current folder and waits for its
  // dialog; `arguments` follow the quoted program name on its command line.
  bool Start(const std::string& exePath, const std::string& folder, const std::wstring& arguments = L"");
  // Starts it and waits for nothing: for a start that is to open no window.
  bool StartProcess(const std::string& exePath, const std::string& folder, const std::wstring& arguments = L"");
  // The same, the way a C program starts it: with _spawn, whose runtime puts
  // its descriptor table into the start-up record (lpReserved2).
  bool SpawnFromC(const std::string& exePath, const std::string& folder);

  HWND Dialog() const { return dialog_; }
  HWND Item(int id) const { return GetDlgItem(dialog_, id); }

  // Texts in code page 936, or as the window holds them.
  std::string Text(int id) const;
  std::wstring TextWide(int id) const;
  std::string WindowText(HWND hwnd) const;
  std::wstring WindowTextWide(HWND hwnd) const;
  // Like typing: the edit sends EN_CHANGE to the dialog.
  void SetText(int id, const std::string& text);
  void SetTextWide(int id, const std::wstring& text);
  // A user's click, posted as a mouse click is queued. A disabled or hidden
  // control takes no click from a mouse: the click is refused, the test
  // fails and the result is false.
  bool Click(int id);
  // A click no user could give, posted whatever the control's state: for
  // tests that show such a click changes nothing.
  void ClickEvenIfDisabled(int id);
  void PressKey(int id, WPARAM key);  // WM_KEYDOWN posted to a control
  // Moves the focus to control `id` as Tab would (a focused push button
  // becomes the default one), then types `text` into it one WM_CHAR at a time.
  void Focus(int id);
  void TypeText(int id, const std::string& text);
  void TypeTextWide(int id, const std::wstring& text);
  // Sends `message` to the dialog and gives its answer; false if it did not answer in time.
  bool SendToDialog(UINT message, WPARAM wParam, LPARAM lParam, DWORD ms, LRESULT* answer = nullptr);
  // Makes `folder` Burnlark's current folder from a thread of its own, as a
  // system dialog running in its process may.
  bool MoveCurrentFolder(const std::string& folder);
  void CloseBox();  // the caption's close box
  void SystemCommand(WPARAM command);

  std::vector<std::string> ComboEntries(int id) const;
  int ComboSelection(int id) const;
  // The entry selected, or "(none)".
  std::string ComboText(int id) const;
  // Chooses entry `index` as a user would, with the notification it raises.
  void ChooseComboEntry(int id, int index);

  bool Responds(DWORD ms) const;
  // Ends the process if it still runs.
  void End();
  // Processes that Burnlark started and that still run.
  int ChildProcesses() const;
  // How many kernel handles Burnlark holds; 0 if the system will not say.
  DWORD HandleCount() const;
  // Ends the processes Burnlark started and theirs; returns how many.
  int KillDescendants() const;
  bool WaitForExit(DWORD ms, DWORD* exitCode = nullptr);
  bool Running() const;
  // A list view's cell, read through a buffer in the program's own memory: a
  // pointer of ours means nothing there.
  std::string ListViewText(HWND list, int row, int column) const;
  DWORD ProcessId() const { return process_.dwProcessId; }
  HANDLE Process() const { return process_.hProcess; }

  // Files dropped at `clientPoint` of the dialog, as Wine's own drag and drop
  // hands them over: a DROPFILES block with wide names in Burnlark's memory,
  // posted with WM_DROPFILES. `inClientArea` false: dropped on the frame.
  bool DropFiles(const std::vector<std::wstring>& names, POINT clientPoint, bool inClientArea = true);
  // The centre of control `id` in the dialog's client coordinates.
  POINT ClientCentreOf(int id) const;

  // A top-level dialog owned by ours (a message box, the About box, a file dialog).
  HWND WaitForOwnedDialog(DWORD ms) const;

 private:
  // Whether a user could click control `id`; fails the test if not.
  bool Clickable(int id) const;

  PROCESS_INFORMATION process_ = {};
  HWND dialog_ = nullptr;
};

// Clicks button `id` of another dialog (a question, a settings dialog) as a
// user would; fails the test when no user could click it.
void ClickButton(HWND dialog, int id);

// A dialog or message box of process `processId` that `owner` owns, within `ms`.
HWND WaitForDialogOwnedBy(DWORD processId, HWND owner, DWORD ms);

// The texts of the Static children of a message box or dialog.
std::vector<std::string> StaticTexts(HWND dialog);
// The same, each followed by a line break.
std::string StaticTextLines(HWND dialog);
std::vector<std::wstring> StaticTextsWide(HWND dialog);

}  // namespace driver
