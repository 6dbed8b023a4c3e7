// Each test gets a folder of its own holding a copy of Burnlark.exe, and
// optionally a tool beside it, and drives the dialog there.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "driver/dialog_driver.h"
#include "resource.h"
#include "tools/fake-avrdude/script_text.h"

// The name box of an open or save dialog.
HWND FileNameBox(HWND dialog);

class BurnlarkTest : public testing::Test {
 protected:
  void SetUp() override;
  // Fails the test if the fake tool could not write all it meant to.
  void TearDown() override;

  std::string Path(const std::string& name) const { return folder_ + "\\" + name; }
  // The fake tool as avrdude.exe, running `script`.
  void InstallFakeTool(const std::string& script);
  // avrdude 7.3 for Linux behind the bridge as avrdude.exe; `settings` go into
  // avrdude-bridge.env, the environment avrdude runs in.
  void InstallRealTool(const std::string& settings = "");
  void WriteConfig(const std::string& text) { driver::WriteFileBytes(Path("config.ini"), text); }
  std::string Config() const { return driver::ReadFileBytes(Path("config.ini")); }

  // Starts (or restarts) Burnlark and waits for its dialog; `arguments`
  // follow the program's name on its command line.
  void Launch(const std::wstring& arguments = L"");

  // Waits until the tool that "写芯片" started has ended and Burnlark's loop
  // has seen the end of its output.
  void WaitForRunEnd(int seconds = 90);
  // Once a run has started: waits until "写芯片" takes clicks again, which it
  // does only after the run's result is shown. A test that waits for this
  // rather than for the text it expects fails at once when the text is wrong.
  bool WaitForInputsBack(int seconds);

  // Clicks "写芯片", waits until the fake tool has ended and the output area
  // shows `command` followed by every byte the script writes (NULs aside) and
  // the result of a successful run, and fails the test if it does not; returns
  // what the output area finally shows.
  std::string WriteChipAndWait(const std::string& command, int seconds = 60);
  // What the output area shows of a run of the fake tool before its result:
  // the command, then the bytes the installed script writes up to its end,
  // exit or close-output (NULs aside). Taken from the script, not from what
  // the tool managed to write, so it cannot shrink when Burnlark stops reading
  // early. An argv echo is expected as the last run's ARG lines in the log.
  std::string CommandAndFakeOutput(const std::string& command) const;
  // `output` followed by the result of the run: a line break when the output
  // does not end in one, a blank line, `result` and its line break.
  static std::string WithResult(const std::string& output, const std::string& result);
  // What the output area must show after a run of the fake tool that exited with 0.
  std::string AfterSuccessfulRun(const std::string& command) const {
    return WithResult(CommandAndFakeOutput(command), kSuccess);
  }

  static constexpr const char* kSuccess = "写芯片成功。";

  // Opens the open-file dialog with `button` and returns what its name box
  // proposed; then runs `whileOpen`, if given, types `name` and confirms it, or cancels.
  std::string Browse(int button, const std::string& name, bool confirm,
                     const std::function<void()>& whileOpen = nullptr);
  // The same with a name typed in UTF-16, which may hold characters outside the code page.
  std::string BrowseWide(int button, const std::wstring& name, bool confirm,
                         const std::function<void()>& whileOpen = nullptr);
  // The entries of the open-file dialog's type list, then cancels it.
  std::vector<std::wstring> BrowseFilters(int button);

  // The fake tool's records.
  std::string FakeLog() const { return driver::ReadFileBytes(Path("fake-avrdude.log")); }
  std::string FakeOutput() const { return driver::ReadFileBytes(Path("fake-avrdude.out")); }
  int FakeRunsStarted() const;
  int FakeRunsEnded() const;
  // Writes the tool could not complete, e.g. because Burnlark closed the pipe.
  int FakeWritesFailed() const;

  std::string folder_;
  std::string script_;  // the fake tool's script, as last installed
  driver::Burnlark app_;
};
