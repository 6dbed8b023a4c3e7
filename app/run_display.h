// What the main window shows of a run: the output area with the command and
// the tool's output, the result and the help after it; the bold status line;
// the taskbar button's progress. With production mode on, the status line
// carries the counts too.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "app/check_texts.h"
#include "app/production_line.h"
#include "app/run_texts.h"
#include "line/operator_line.h"
#include "winfw/status_text.h"
#include "winfw/taskbar_button.h"

class RunDisplay {
 public:
  RunDisplay() = default;
  RunDisplay(const RunDisplay&) = delete;
  RunDisplay& operator=(const RunDisplay&) = delete;

  // The dialog with its output area and status line; `production` for the counts.
  void Attach(HWND dialog, int outputId, int statusId, const ProductionLine* production);

  // The output area's whole text: the welcome, a preview, a run's transcript.
  void SetText(const std::string& text);
  void Append(const std::string& text);
  const std::string& Text() const { return text_; }

  // A write: its command (and serial) in view, then its output and progress as they come.
  void ShowWriteStart(const std::string& command, const std::optional<std::uint64_t>& serial);
  void ShowWriteOutput(const std::string& text, int permille);
  // The write's last words, its result and help, the status line and the taskbar button.
  void ShowResult(const programmer::RunOutcome& outcome, int memories, line::Millis hungMs,
                  RunPurpose purpose = RunPurpose::Write);
  // A read-back's, verify's, erase's or identify's last words, result and help, status line and taskbar button.
  void ShowCheckResult(const programmer::RunOutcome& outcome, line::Millis hungMs, const CheckShown& shown);
  // The tool did not start: a message box, then why in the output area.
  void ShowStartFailure(const programmer::ToolProcess::StartResult& start);
  // Hands-free stopped by itself: the poll's command, what it said, and why.
  void ShowGiveUp(const std::string& pollCommand, const std::string& output, const programmer::RunOutcome& outcome,
                  line::Millis hungMs);
  void ShowPassedOver(const std::string& part, const std::string& entry);
  void ShowWatchStatus(programmer::ChipWatch::Shown shown, const std::string& part, bool lastSucceeded);
  // Empty, or the production counts while production mode is on.
  void ShowIdleStatus();
  void ShowStatusLine(const StatusLine& status) { ShowStatus(status, false); }
  void ClearTaskbar() { taskbar_.Clear(); }
  // The window is now on a monitor of `dpi`.
  void DpiChanged(int dpi) { status_.DpiChanged(dpi); }

  // For the dialog's WM_CTLCOLORSTATIC: the status line's brush, or null.
  HBRUSH OnCtlColor(HDC dc, HWND control) const { return status_.OnCtlColor(dc, control); }

 private:
  // `unchanged`: how much of text_ the output area shows already.
  void Show(std::size_t keepInView = std::string::npos, std::size_t unchanged = 0);
  void ShowStatus(const StatusLine& status, bool withCounts);

  HWND dialog_ = nullptr;
  HWND output_ = nullptr;
  const ProductionLine* production_ = nullptr;
  std::string text_;
  winfw::StatusText status_;
  winfw::TaskbarButton taskbar_;
};
