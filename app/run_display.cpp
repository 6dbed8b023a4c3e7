/*
 * Keeps the transcript of a run in one string and puts it in the output area, with the status line
 * and taskbar button changed in step. Attach has to come first, because the other methods draw
 * through the handles it stores. A write goes from ShowWriteStart through repeated ShowWriteOutput
 * calls to ShowResult, which adds the wording from the run text functions. Text is changed in the
 * string first and then shown, so the control never holds anything the string lacks.
 */
#include "app/run_display.h"

#include "base/mbcs_text_win.h"
#include "base/number_text.h"
#include "programmer/fix_offer.h"
#include "resources/resource.h"
#include "winfw/app.h"
#include "winfw/window.h"

void RunDisplay::Attach(HWND dialog, int outputId, int statusId, const ProductionLine* production) {
  dialog_ = dialog;
  output_ = GetDlgItem(dialog, outputId);
  production_ = production;
  taskbar_.Attach(dialog);
  status_.Attach(GetDlgItem(dialog, statusId), 12);
  // A long run must not stop at the edit control's default 32 KB limit.
  SendMessageW(output_, EM_SETLIMITTEXT, 0, 0);
}

void RunDisplay::SetText(const std::string& text) {
  text_ = text;
  Show();
}

// The old length is taken before the text grows, so Show can tell the control which leading part
// it already displays.
void RunDisplay::Append(const std::string& text) {
  const std::size_t shown = text_.size();
  text_ += text;
  Show(std::string::npos, shown);
}

void RunDisplay::ShowWriteStart(const std::string& command, const std::optional<std::uint64_t>& serial) {
  text_ = command;
  if (serial) text_ += winfw::FormatResourceString(IDS_PROD_RUN_SERIAL, numtext::Decimal(*serial)) + "\r\n";
  Show();
  taskbar_.ShowProgress(0);
  ShowStatus(RunningStatus(0), false);
}

// One permille value drives both indicators: 374 goes to the taskbar as it is and reads 37% in the
// status line.
void RunDisplay::ShowWriteOutput(const std::string& text, int permille) {
  Append(text);
  taskbar_.ShowProgress(permille);
  ShowStatus(RunningStatus(permille), false);
}

void RunDisplay::ShowResult(const programmer::RunOutcome& outcome, int memories, line::Millis hungMs,
                            RunPurpose purpose) {
  const std::size_t shown = text_.size();
  text_ += outcome.lastOutput;
  // AppendResult runs before Show's body, so the text shown already has the result and its help.
  // Its return value is where the result begins, which is the place kept in view when long help
  // follows. The old length was taken before the last output went in, so that output counts as new
  // too.
  Show(AppendResult(text_, outcome, memories, hungMs, purpose), shown);
  ShowStatus(OutcomeStatus(outcome, memories, hungMs), true);
  if (outcome.Succeeded()) {
    taskbar_.Clear();
  } else {
    taskbar_.ShowFailure();
  }
  if (GetForegroundWindow() != dialog_) taskbar_.Flash();
}

void RunDisplay::ShowCheckResult(const programmer::RunOutcome& outcome, line::Millis hungMs, const CheckShown& shown) {
  const std::size_t already = text_.size();
  text_ += outcome.lastOutput;
  Show(AppendCheckResult(text_, outcome, hungMs, shown), already);
  const StatusLine status = CheckStatus(outcome, hungMs, shown);
  ShowStatus(status, true);
  // The tone of the status decides here, not the exit code, so a check that CheckStatus marks Bad
  // turns the button to failure even when the tool itself ended normally.
  if (status.tone == winfw::StatusText::Tone::Bad) {
    taskbar_.ShowFailure();
  } else {
    taskbar_.Clear();
  }
  if (GetForegroundWindow() != dialog_) taskbar_.Flash();
}

void RunDisplay::ShowStartFailure(const programmer::ToolProcess::StartResult& start) {
  // A failed pipe gets only its message box, as the error text written to the output area is about
  // a program that would not start.
  const bool noPipe = start.start == programmer::ToolProcess::Start::PipeFailed;
  // A failed copy has had its own message, naming the file.
  if (start.start != programmer::ToolProcess::Start::CopyFailed) {
    winfw::AppMessageBox(dialog_, winfw::LoadResourceString(noPipe ? IDS_ERROR_CREATE_PIPE : IDS_ERROR_CREATE_PROCESS));
    if (!noPipe) AppendStartFailure(text_, start.error);
  }
  Show();
}

// The text is replaced, not extended: the poll's command and output become the whole transcript.
// Zero memories makes AppendResult word a hang as that of a poll and a zero exit code as nothing
// written.
void RunDisplay::ShowGiveUp(const std::string& pollCommand, const std::string& output,
                            const programmer::RunOutcome& outcome, line::Millis hungMs) {
  // What avrdude said goes in view, with its help, as after a write.
  text_ = pollCommand + output;
  if (outcome.ending == programmer::RunOutcome::Ending::NotStarted) {
    AppendStartFailure(text_, outcome.start.error);
  } else {
    AppendResult(text_, outcome, 0, hungMs);
  }
  text_ += "\r\n" + winfw::LoadResourceString(IDS_AUTO_STOPPED) + "\r\n";
  Show();
  ShowStatus({winfw::LoadResourceString(IDS_AUTO_STOPPED), winfw::StatusText::Tone::Bad}, false);
}

void RunDisplay::ShowPassedOver(const std::string& part, const std::string& entry) {
  Append(
      "\r\n" +
      winfw::FormatResourceStrings(IDS_AUTO_PASSED_OVER, {part, programmer::EntryPart(entry, mbcs::IsLeadByteCp936)}) +
      "\r\n");
}

void RunDisplay::ShowWatchStatus(programmer::ChipWatch::Shown shown, const std::string& part, bool lastSucceeded) {
  ShowStatus(WatchStatus(shown, part, lastSucceeded), true);
}

void RunDisplay::ShowIdleStatus() {
  if (production_ && production_->Enabled()) {
    status_.Show(production_->StatusSuffix(), winfw::StatusText::Tone::Plain);
  } else {
    status_.Clear();
  }
}

void RunDisplay::Show(std::size_t keepInView, std::size_t unchanged) {
  winfw::SetTextKeepingPlace(output_, text_, keepInView, unchanged);
}

// Counts need all three: the caller asks for them, production was attached, and it is switched on.
// Progress while writing is shown without them; results and the watch's states ask for them.
void RunDisplay::ShowStatus(const StatusLine& status, bool withCounts) {
  const bool counts = withCounts && production_ && production_->Enabled();
  status_.Show(counts ? status.text + " · " + production_->StatusSuffix(true) : status.text, status.tone);
}
