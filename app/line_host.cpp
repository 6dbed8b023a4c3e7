#include "app/line_host.h"

#include <utility>

#include "base/mbcs_text_win.h"
#include "base/module_path.h"
#include "programmer/run_timing.h"
#include "resources/resource.h"
#include "winfw/app.h"
#include "winfw/dialog.h"

namespace {

constexpr UINT_PTR kLineTimer = 1;
// The rest of a flood's text, once the window has painted and taken its input.
constexpr UINT_PTR kNewsTimer = 2;

winfw::KeepAwake::What WhatKeepsAwake(line::OperatorLine::Awake awake) {
  using Awake = line::OperatorLine::Awake;
  using What = winfw::KeepAwake::What;
  return awake == Awake::SystemAndDisplay ? What::SystemAndDisplay
         : awake == Awake::System         ? What::System
                                          : What::Nothing;
}

}  // namespace

LineHost::LineHost(HWND window, UINT newsMessage, line::OperatorLine& line, Carry carry)
    : window_(window), newsMessage_(newsMessage), line_(line), carry_(std::move(carry)) {}

line::Orders LineHost::Start(const std::string& command, bool write, int memories, line::Millis now) {
  // By its full path: never a program of that name from another folder on the search path.
  const std::string tool = mbcs::FolderOf(winfw::ModuleFileName(), mbcs::IsLeadByteCp936) + "\\avrdude.exe";
  run_ = std::make_unique<programmer::BackgroundRun>(window_, newsMessage_, tool, write ? memories : 0);
  if (!run_->Start(command)) {
    const programmer::RunOutcome outcome = run_->Outcome();
    run_.reset();
    return line_.RunFinished(outcome, "", now);
  }
  if (write) noLogoff_.emplace(window_, winfw::LoadResourceStringWide(IDS_SHUTDOWN_REASON));
  return {};
}

void LineHost::Stop() {
  if (run_) run_->Stop();
}

void LineHost::EndAll() {
  run_.reset();
  noLogoff_.reset();
  KillTimer(window_, kLineTimer);
  KillTimer(window_, kNewsTimer);
  awake_.Keep(winfw::KeepAwake::What::Nothing);
}

bool LineHost::OnTimer(UINT_PTR id, line::Millis now) {
  if (id == kNewsTimer) {
    KillTimer(window_, kNewsTimer);
    OnNews(now);
    return true;
  }
  if (id != kLineTimer) return false;
  KillTimer(window_, kLineTimer);
  carry_(line_.Timer(now));
  return true;
}

void LineHost::Settle(line::Millis now) {
  awake_.Keep(WhatKeepsAwake(line_.KeepAwake()));
  // The line wants to hear the time again at its next deadline.
  KillTimer(window_, kLineTimer);
  if (const std::optional<line::Millis> due = line_.NextTimer()) {
    SetTimer(window_, kLineTimer, *due > now ? static_cast<UINT>(*due - now) : 0, nullptr);
  }
}

// A flood is shown a part at a time. A posted message would come before the
// user's input and before painting: the next part waits behind input always,
// and behind painting as often as refreshes come, since under Wine painting
// an edit of many lines costs about as much as a part.
void LineHost::ShowRestLater(line::Millis now) {
  const DWORD waiting = HIWORD(GetQueueStatus(QS_INPUT | QS_PAINT));
  const bool paint = (waiting & QS_PAINT) && now - paintedAt_ >= programmer::run_timing::kPauseBetweenReads;
  if ((waiting & QS_INPUT) || paint) {
    if (paint) paintedAt_ = now;
    SetTimer(window_, kNewsTimer, USER_TIMER_MINIMUM, nullptr);
  } else {
    PostMessageW(window_, newsMessage_, 0, 0);
  }
}

void LineHost::OnNews(line::Millis now) {
  if (!run_) return;
  const programmer::BackgroundRun::News news = run_->Take(programmer::run_timing::kMaxBytesPerShow);
  if (news.exited) line_.ToolExited(now);
  if (!news.output.empty() || news.permille >= 0) {
    carry_(line_.RunOutput(news.output, news.permille < 0 ? 0 : news.permille, now));
  }
  if (news.more) {
    if (run_) ShowRestLater(now);
    return;
  }
  if (!news.finished || !run_) return;
  // Whatever was given during the run is handled (and swallowed) before the line hears of its end.
  winfw::HandleWaitingMessages(window_);
  if (!run_) return;
  // The ended run's thread and handles are let go once its result is shown,
  // not while the user waits for it.
  const std::unique_ptr<programmer::BackgroundRun> ended = std::move(run_);
  noLogoff_.reset();
  carry_(line_.RunFinished(ended->Outcome(), ended->Output(), now));
}
