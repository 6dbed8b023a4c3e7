// The application object: one instance, constructed before WinMain runs.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace winfw {

class App {
 public:
  App();
  virtual ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  static App* Current() { return current_; }

  // Runs the application and gives the process's exit status.
  int Run(HINSTANCE instance);

  HINSTANCE Instance() const { return instance_; }

  // The executable's file name without folder and extension; the caption of
  // the program's message boxes.
  const std::string& Name() const { return name_; }

 protected:
  // Returns false when the application is done and should not run a message loop.
  virtual bool InitInstance() = 0;

 private:
  static App* current_;
  HINSTANCE instance_ = nullptr;
  std::string name_;
};

// String `id` of the application's string table; empty when there is none.
std::string LoadResourceString(UINT id);
// String `id` with its one "%s" replaced by `value`.
std::string FormatResourceString(UINT id, const std::string& value);
// String `id` with its "%s" replaced by `values` in order; a "%s" left over stays.
std::string FormatResourceStrings(UINT id, const std::vector<std::string>& values);
// The same as UTF-16, for texts that must show characters outside the code page.
std::wstring LoadResourceStringWide(UINT id);

// A message box owned by `owner`, captioned with the application's name.
int AppMessageBox(HWND owner, const std::string& text, UINT type = MB_OK);
// The same for a text that the ANSI code page cannot hold, such as a file name
// with characters outside it.
int AppMessageBoxWide(HWND owner, const std::wstring& text, UINT type = MB_OK);

// The system's own text for error `error`, in the user's language, without
// its trailing line break; empty when the system has none.
std::string SystemErrorText(DWORD error);

// The running executable's full path.
std::string ModuleFileName();

}  // namespace winfw
