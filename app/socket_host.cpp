/*
 * Runs one avrdude line per USBasp and carries out what lines_ decides. Each event (operator
 * action, window message, timer or listing) goes into lines_, which answers with orders; Carry
 * works through these, and an order that starts or fails a run may bring further orders.
 * Background runs report by window messages counted from newsBase_, which OnMessage turns back
 * into a line number. The line number is also the index into runs_ and the row in the view, so the
 * three must keep one order. runs_ must cover every line before its orders are carried, and Carry
 * ends by refreshing rows, status, timer and keep-awake state.
 */
#include "app/socket_host.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "app/given_usbasp_names.h"
#include "base/mbcs_text_win.h"
#include "base/module_path.h"
#include "base/number_text.h"
#include "production/production_log.h"
#include "programmer/command.h"
#include "programmer/run_timing.h"
#include "resources/resource.h"
#include "winfw/app.h"
#include "winfw/awake_time.h"

namespace {

// Both timer ids live on the dialog's window beside its own, so they must differ from the others
// set there; OnTimer leaves unknown ids to the dialog.
constexpr UINT_PTR kLinesTimer = 21;
// Windows tells of a device change several times over: one listing after the last.
constexpr UINT_PTR kRelistTimer = 22;
constexpr UINT kRelistAfterMs = 700;

// The one clock for lines_: Settle subtracts this from the due time lines_ gives, so both must
// come from the same source.
line::Millis Now() { return winfw::AwakeMillis(); }

std::string ToolPath() {
  // By its full path: never a program of that name from another folder on the search path.
  return mbcs::FolderOf(winfw::ModuleFileName(), mbcs::IsLeadByteCp936) + "\\avrdude.exe";
}

// A short reason for a row: the first known failure, or where to look.
std::string ReasonOf(const line::SocketRow& row) {
  using programmer::KnownFailure;
  // Hung goes first: a run ended as hung is named so even when its output also told of a known
  // failure.
  if (row.hung) return winfw::LoadResourceString(IDS_SOCKET_REASON_HUNG);
  // Must stay ahead of the switch, which reads the optional's value.
  if (!row.failure) return winfw::LoadResourceString(IDS_SOCKET_REASON_SEE_OUTPUT);
  switch (*row.failure) {
    case KnownFailure::NoUsbDevice:
    case KnownFailure::ProgrammerBusy:
      return winfw::LoadResourceString(IDS_SOCKET_NO_USBASP);
    case KnownFailure::TargetNoAnswer:
      return winfw::LoadResourceString(IDS_SOCKET_REASON_NO_ANSWER);
    case KnownFailure::WrongChip:
    case KnownFailure::InvalidSignature:
      return winfw::LoadResourceString(IDS_SOCKET_REASON_WRONG_CHIP);
    case KnownFailure::VerifyError:
      return winfw::LoadResourceString(IDS_SOCKET_REASON_VERIFY);
    default:
      return winfw::LoadResourceString(IDS_SOCKET_REASON_SEE_OUTPUT);
  }
}

std::string StateOf(const line::SocketRow& row) {
  using State = line::SocketRow::State;
  switch (row.state) {
    case State::Idle:
      return winfw::LoadResourceString(IDS_SOCKET_STOPPED);
    case State::WaitingForChip:
      return winfw::LoadResourceString(IDS_SOCKET_WAITING);
    case State::Writing:
      return row.serial ? winfw::FormatResourceString(IDS_SOCKET_WRITING_SERIAL, numtext::Decimal(*row.serial))
                        : winfw::LoadResourceString(IDS_SOCKET_WRITING);
    case State::Succeeded:
      return row.serial ? winfw::FormatResourceString(IDS_SOCKET_SUCCEEDED_SERIAL, numtext::Decimal(*row.serial))
                        : winfw::LoadResourceString(IDS_SOCKET_SUCCEEDED);
    case State::Failed:
      return winfw::FormatResourceString(IDS_SOCKET_FAILED, ReasonOf(row));
    case State::WrongChip:
      return winfw::FormatResourceString(IDS_SOCKET_WRONG_CHIP, row.part);
    case State::NoProgrammer:
      return winfw::LoadResourceString(IDS_SOCKET_NO_USBASP);
    case State::Unplugged:
      return winfw::LoadResourceString(IDS_SOCKET_UNPLUGGED);
  }
  // Reached only when no case matched; the row then shows an empty state.
  return std::string();
}

}  // namespace

// Stays for as long as its line does, while `run` comes and goes: null between runs. So `text` can
// still be shown after the tool has ended, and `write` alone does not mean that a write is under
// way.
struct SocketHost::Run {
  std::unique_ptr<programmer::BackgroundRun> run;
  bool write = false;
  int memories = 0;
  std::string text;  // what the output area shows for this line: its last write, or why it stopped
};

// `display` and `book` are kept by reference, so both must outlive the host.
SocketHost::SocketHost(HWND dialog, UINT newsBase, RunDisplay& display, line::ProductionBook& book,
                       line::FixAdvice& fixes, std::string iniPath, Owner owner)
    : dialog_(dialog),
      newsBase_(newsBase),
      display_(display),
      book_(book),
      iniPath_(std::move(iniPath)),
      owner_(std::move(owner)),
      lines_(book, fixes, mbcs::IsLeadByteCp936) {}

// EndAll may have run already for an EndProgram order; a second time it finds empty pointers and
// does no harm.
SocketHost::~SocketHost() { EndAll(); }

bool SocketHost::List(const std::string& entry, Listed then) {
  // One listing at a time: listing_, listed_ and the news message exist once. entry_ is left alone
  // too, as it belongs to the listing under way.
  if (listing_) return false;
  entry_ = entry;
  const std::optional<std::string> command =
      programmer::WithPortArgument(programmer::ComposePollCommand(entry), "usb:999:999");
  if (!command) return false;
  // Every USBasp it opens is named with -v; no USB device has address 999, so none is picked.
  std::string verbose = *command;
  // Puts the option in front of the command's last two characters, so the command must have at
  // least two and end in a pair that has to stay last.
  verbose.insert(verbose.size() - 2, " -v");
  listing_ = std::make_unique<programmer::BackgroundRun>(dialog_, newsBase_, ToolPath(), 0);
  if (!listing_->Start(verbose)) {
    listing_.reset();
    return false;
  }
  // Stored only once the tool has started, so after a false return `then` is never called.
  listed_ = std::move(then);
  return true;
}

void SocketHost::OnListed() {
  const programmer::BackgroundRun::News news = listing_->Take();
  // News also comes while the tool still runs; the output is parsed only when it is complete.
  if (!news.finished) return;
  // Taken out of listing_ before the callback runs, so that Listing() is false by then and the
  // callback may start the next listing.
  const std::unique_ptr<programmer::BackgroundRun> ended = std::move(listing_);
  const programmer::UsbaspListing listing = programmer::ParseUsbaspListing(ended->Output());
  // Called from a local copy: a callback that calls List again assigns listed_, and would
  // otherwise replace the function being executed.
  Listed then = std::move(listed_);
  listed_ = nullptr;
  if (then) then(listing);
}

std::vector<line::Usbasp> SocketHost::UsbaspsOf(const programmer::UsbaspListing& listing) const {
  std::vector<line::Usbasp> usbasps;
  // The limit counts the USBasps kept, not those looked at: with ten listed and two of them
  // without a port of their own, eight still get lines.
  for (std::size_t i = 0; i < listing.usbasps.size() && usbasps.size() < kMostLines; ++i) {
    const std::optional<std::string> port = programmer::PortArgument(listing.usbasps, i);
    // One that no -P picks alone is left out: a run could reach another's chip.
    if (!port) continue;
    const std::optional<std::string> key = programmer::IdentityKey(listing.usbasps, i);
    std::string name = key ? GivenUsbaspName(iniPath_, *key) : std::string();
    // Name in order of choice: the one the operator gave, the identity key, then the port without
    // its first four characters, as "usb:001:004" gives "001:004".
    if (name.empty()) name = key ? *key : port->substr(4);
    usbasps.push_back({*port, name, key.value_or(std::string())});
  }
  return usbasps;
}

void SocketHost::Start(const programmer::UsbaspListing& listing, const line::WriteRequest& request) {
  active_ = true;
  request_ = request;
  view_.Show(dialog_, IDC_OUTPUT, IDC_SOCKETS);
  std::vector<line::LineOrders> orders = lines_.Attached(UsbaspsOf(listing), Now());
  // Existing entries keep their text; new ones come as null pointers and are filled below, since
  // the other methods use runs_[line] without a null check.
  runs_.resize(lines_.Count());
  for (auto& run : runs_) {
    if (!run) run = std::make_unique<Run>();
  }
  std::vector<line::LineOrders> clicked = lines_.Click(request, Now());
  // The orders from attaching go before those from the click, in the order lines_ made them.
  orders.insert(orders.end(), std::make_move_iterator(clicked.begin()), std::make_move_iterator(clicked.end()));
  // Before Carry, which may end in Stop and its showWatching(false); the other way round the
  // dialog would stay in the watching state with no line watching.
  owner_.showWatching(true);
  Carry(std::move(orders));
}

void SocketHost::Click(const line::WriteRequest& request) {
  if (lines_.Watching()) {
    Carry(lines_.Click(request, Now()));
    return;
  }
  request_ = request;
  Carry(lines_.Click(request, Now()));
  // Asked after Carry, since the click may not have led to watching.
  if (lines_.Watching()) owner_.showWatching(true);
}

void SocketHost::Cancel() { Carry(lines_.Cancel(Now())); }

void SocketHost::Close() { Carry(lines_.Close(Now())); }

bool SocketHost::QueryEndSession() { return lines_.QueryEndSession(); }

void SocketHost::EndSession(bool ending) { Carry(lines_.EndSession(ending, Now())); }

// Runs go first and the logoff block after them, so the block holds until the writes have ended.
// The Run entries themselves stay: a news message still in the queue then finds a null `run` and
// is dropped.
void SocketHost::EndAll() {
  listing_.reset();
  for (auto& run : runs_) {
    if (run) run->run.reset();
  }
  noLogoff_.reset();
  KillTimer(dialog_, kLinesTimer);
  KillTimer(dialog_, kRelistTimer);
  awake_.Keep(winfw::KeepAwake::What::Nothing);
}

void SocketHost::Stop() {
  // Every line has stopped watching and nothing runs: the window is as before.
  active_ = false;
  view_.Hide();
  owner_.showWatching(false);
  display_.ShowIdleStatus();
}

bool SocketHost::OnMessage(UINT message) {
  if (message == newsBase_) {
    // A message may still arrive after its listing was dropped; it is this host's all the same, so
    // the answer is true.
    if (listing_) OnListed();
    return true;
  }
  if (message > newsBase_ && message <= newsBase_ + kMostLines) {
    OnLineNews(message - newsBase_ - 1);
    return true;
  }
  return false;
}

void SocketHost::OnLineNews(std::size_t line) {
  if (line >= runs_.size() || !runs_[line]->run) return;
  Run& run = *runs_[line];
  // Takes a limited amount at a time, so that one talkative tool does not hold up the window.
  const programmer::BackgroundRun::News news = run.run->Take(programmer::run_timing::kMaxBytesPerShow);
  if (news.exited) Carry(lines_.ToolExited(line, Now()));
  if (!news.output.empty() || news.permille >= 0) {
    // A negative permille means no progress figure came with this news; output alone is passed on
    // with 0.
    Carry(lines_.RunOutput(line, news.output, news.permille < 0 ? 0 : news.permille, Now()));
  }
  if (news.more) {
    // The rest is fetched by a message to itself, which lets other messages in between. The end of
    // the run is not handled until all its output has been taken.
    PostMessageW(dialog_, newsBase_ + 1 + static_cast<UINT>(line), 0, 0);
    return;
  }
  // Looked up again because the Carry calls above may have ended the run, as an EndProgram order
  // does.
  if (!news.finished || line >= runs_.size() || !runs_[line]->run) return;
  // Moved out before RunFinished: its orders may start the next run on this same line, while
  // Outcome and Output of the old one are still needed.
  const std::unique_ptr<programmer::BackgroundRun> ended = std::move(runs_[line]->run);
  // Comes after the move, so the run just ended no longer counts; another line's write keeps the
  // block.
  if (std::none_of(runs_.begin(), runs_.end(), [](const auto& r) { return r->run && r->write; })) noLogoff_.reset();
  Carry(lines_.RunFinished(line, ended->Outcome(), ended->Output(), Now()));
}

bool SocketHost::OnTimer(UINT_PTR id) {
  if (id == kRelistTimer) {
    // SetTimer repeats until killed, and one listing is wanted.
    KillTimer(dialog_, kRelistTimer);
    if (!active_ || !List(entry_, [this](const programmer::UsbaspListing& listing) { Relisted(listing); })) {
      // List refuses while another listing runs. The wish is kept here, and Relisted sets the
      // timer again once it has used a listing.
      relistDue_ = active_;
    }
    return true;
  }
  if (id != kLinesTimer) return false;
  // No new timer is set here: Settle, at the end of Carry, sets the next one even when there were
  // no orders.
  KillTimer(dialog_, kLinesTimer);
  Carry(lines_.Timer(Now()));
  return true;
}

void SocketHost::DeviceChanged() {
  if (!active_) return;
  // Setting a timer that already runs starts it afresh: notices at 0, 300 and 500 ms give one
  // listing, at about 1200 ms.
  SetTimer(dialog_, kRelistTimer, kRelistAfterMs, nullptr);
}

void SocketHost::Relisted(const programmer::UsbaspListing& listing) {
  if (!active_) return;
  // A USBasp a line's own run holds cannot be opened to be listed: it is
  // still there. Only a listing that opened every device says who left.
  if (listing.kind != programmer::UsbaspListing::Kind::Listed &&
      listing.kind != programmer::UsbaspListing::Kind::NoUsbasp) {
    return;
  }
  std::vector<line::Usbasp> usbasps = UsbaspsOf(listing);
  // A USBasp that some run held could not be listed. One missing is gone only
  // when nothing was held, or when its own line no longer finds it either;
  // else the listing is taken again a moment later.
  bool again = false;
  for (std::size_t i = 0; i < lines_.Count(); ++i) {
    const line::Usbasp& usbasp = lines_.UsbaspOf(i);
    const bool listed =
        std::any_of(usbasps.begin(), usbasps.end(), [&](const line::Usbasp& u) { return u.port == usbasp.port; });
    // Example: lines A and B, and a listing that names only B. With one device unopened, A is
    // taken as still there and added back; with none unopened, A stays off the list and so counts
    // as gone.
    if (listed || !lines_.Present(i) || listing.unopened == 0) continue;
    if (lines_.Row(i).state == line::SocketRow::State::NoProgrammer) continue;
    usbasps.push_back(usbasp);
    again = true;
  }
  std::vector<line::LineOrders> orders = lines_.Attached(usbasps, Now());
  while (runs_.size() < lines_.Count()) runs_.push_back(std::make_unique<Run>());
  // Only now does runs_ cover lines that Attached has added; CarryOne drops orders for a line
  // beyond its end.
  Carry(std::move(orders));
  if (relistDue_ || again) {
    // Cleared before the timer is set, or every listing would ask for another.
    relistDue_ = false;
    DeviceChanged();
  }
}

bool SocketHost::OnNotify(const NMHDR& header, LRESULT& result) {
  if (!view_.Shown() || header.hwndFrom != view_.List()) return false;
  if (header.code == LVN_ITEMCHANGED) {
    ShowPicked();
  } else if (header.code == NM_DBLCLK) {
    // Only this row's USBasp blinks for a while: the operator sees which one it is.
    const int picked = view_.Picked();
    if (picked >= 0) {
      lines_.Identify(static_cast<std::size_t>(picked), Now());
      display_.ShowStatusLine({winfw::FormatResourceString(IDS_SOCKETS_IDENTIFY, lines_.UsbaspOf(picked).name),
                               winfw::StatusText::Tone::Neutral});
      Settle();
    }
  } else if (header.code == LVN_ENDLABELEDITW) {
    const auto& edit = reinterpret_cast<const NMLVDISPINFOW&>(header);
    const std::size_t line = static_cast<std::size_t>(edit.item.iItem);
    // FALSE keeps the control from taking the typed text itself; the row gets its name from lines_
    // through ShowRows.
    result = FALSE;
    // pszText is null when the operator cancelled the edit.
    if (edit.item.pszText && line < lines_.Count()) {
      // Kept only for a USBasp with a serial number of its own: bus and device numbers change.
      const std::string key = lines_.UsbaspOf(line).key;
      const std::string name = mbcs::ToCp936(edit.item.pszText);
      if (!key.empty() && KeepUsbaspName(iniPath_, key, name)) {
        // As config.ini keeps it: trimmed, or the serial number again for an empty name.
        const std::string kept = GivenUsbaspName(iniPath_, key);
        std::vector<line::Usbasp> renamed;
        for (std::size_t i = 0; i < lines_.Count(); ++i) {
          if (!lines_.Present(i)) continue;
          line::Usbasp usbasp = lines_.UsbaspOf(i);
          if (i == line) usbasp.name = kept.empty() ? key : kept;
          renamed.push_back(usbasp);
        }
        // Attached takes the whole set, so every present USBasp is passed along with the renamed
        // one; one left out would count as gone.
        Carry(lines_.Attached(renamed, Now()));
      }
    }
  } else {
    return false;
  }
  return true;
}

// Works in rounds: orders that arise while one round is carried out collect in `more` and form the
// next, so the vector being walked never changes. It ends when a round brings none. Callers rely
// on the refresh below even with an empty `all`.
void SocketHost::Carry(std::vector<line::LineOrders> all) {
  while (!all.empty()) {
    std::vector<line::LineOrders> more;
    for (const line::LineOrders& lo : all) {
      for (const line::Order& order : lo.orders) {
        if (lo.line == line::kWindow) {
          CarryWindow(order, more);
        } else {
          CarryOne(lo.line, order, more);
        }
        // After EndProgram nothing may be touched or set again: EndAll has killed the timers, and
        // Settle would start them anew.
        if (!active_ && lo.line == line::kWindow && order.kind == line::Order::Kind::EndProgram) return;
      }
    }
    all = std::move(more);
  }
  ShowRows();
  ShowStatus();
  Settle();
  // Last, so that Settle has already brought timer and keep-awake in line with the idle lines.
  if (active_ && !lines_.Busy() && !lines_.Watching()) Stop();
}

void SocketHost::CarryWindow(const line::Order& order, std::vector<line::LineOrders>& more) {
  using Kind = line::Order::Kind;
  switch (order.kind) {
    case Kind::AskToStop: {
      const std::string question =
          winfw::FormatResourceString(IDS_SOCKETS_ASK_STOP, numtext::Decimal(lines_.WritesUnderWay()));
      // No is the default button, and any answer but Yes leaves the writes running as far as
      // lines_ is told.
      const int answer = winfw::AppMessageBox(dialog_, question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
      std::vector<line::LineOrders> answered = lines_.AnswerStop(answer == IDYES, Now());
      more.insert(more.end(), std::make_move_iterator(answered.begin()), std::make_move_iterator(answered.end()));
      break;
    }
    case Kind::SaveSettings:
      owner_.saveSettings();
      break;
    case Kind::EndProgram:
      // Tools are ended before the owner ends the program; active_ going false is what tells Carry
      // to return.
      EndAll();
      active_ = false;
      owner_.endProgram();
      break;
    default:
      break;
  }
}

void SocketHost::CarryOne(std::size_t line, const line::Order& order, std::vector<line::LineOrders>& more) {
  using Kind = line::Order::Kind;
  if (line >= runs_.size()) return;
  Run& run = *runs_[line];
  switch (order.kind) {
    case Kind::StartWrite:
    case Kind::StartPoll:
      StartRun(line, order, more);
      break;
    case Kind::StopRun:
      if (run.run) run.run->Stop();
      break;
    case Kind::ShowOutput:
      // Every line's text is kept, but only the picked line's goes to the output area; ShowPicked
      // brings up the others from here.
      run.text += order.text;
      if (shownLine_ == static_cast<int>(line)) display_.Append(order.text);
      break;
    case Kind::ShowResult:
      run.text += order.outcome.lastOutput;
      AppendResult(run.text, order.outcome, order.memories, order.hungMs);
      if (shownLine_ == static_cast<int>(line)) display_.SetText(run.text);
      break;
    case Kind::ShowStartFailure:
      AppendStartFailure(run.text, order.outcome.start.error);
      if (shownLine_ == static_cast<int>(line)) display_.SetText(run.text);
      break;
    case Kind::ShowRefusal:
      // The line has stopped: why goes in its output, and the row asks for the operator.
      run.text += order.text + "\r\n";
      if (shownLine_ == static_cast<int>(line)) display_.SetText(run.text);
      break;
    case Kind::ReportGiveUp:
      // StartRun records no text for a poll, so it is built whole here: command, output, result.
      // The 0 says that a poll writes no memories.
      run.text = programmer::ComposePollCommand(order.entry) + order.text;
      AppendResult(run.text, order.outcome, 0, order.hungMs);
      if (shownLine_ == static_cast<int>(line)) display_.SetText(run.text);
      break;
    default:
      // The watch's word and the passing over of another part show in the row.
      break;
  }
}

// Runs inside Carry, so a start that fails hands its follow-up orders back through `more` and does
// not call Carry itself.
void SocketHost::StartRun(std::size_t line, const line::Order& order, std::vector<line::LineOrders>& more) {
  Run& run = *runs_[line];
  const bool write = order.kind == line::Order::Kind::StartWrite;
  const std::string command = owner_.command(order, lines_.UsbaspOf(line));
  programmer::RunOutcome notStarted;
  notStarted.start = {programmer::ToolProcess::Start::ProcessFailed, 0};
  if (command.empty()) {
    // No command is reported as a run that failed to start, with error 0, so that the line leaves
    // its running state the usual way.
    std::vector<line::LineOrders> failed = lines_.RunFinished(line, notStarted, "", Now());
    more.insert(more.end(), std::make_move_iterator(failed.begin()), std::make_move_iterator(failed.end()));
    return;
  }
  run.write = write;
  run.memories = order.memories;
  run.run = std::make_unique<programmer::BackgroundRun>(dialog_, newsBase_ + 1 + static_cast<UINT>(line), ToolPath(),
                                                        write ? order.memories : 0);
  if (!run.run->Start(command)) {
    // Read before the reset, which destroys the run that holds it.
    const programmer::RunOutcome outcome = run.run->Outcome();
    run.run.reset();
    std::vector<line::LineOrders> failed = lines_.RunFinished(line, outcome, "", Now());
    more.insert(more.end(), std::make_move_iterator(failed.begin()), std::make_move_iterator(failed.end()));
    return;
  }
  // A poll leaves run.text alone, so the last write's output stays readable while the line watches
  // for the next chip.
  if (!write) return;
  run.text = command;
  if (order.serial)
    run.text += winfw::FormatResourceString(IDS_PROD_RUN_SERIAL, numtext::Decimal(*order.serial)) + "\r\n";
  if (!order.text.empty()) run.text += order.text;
  if (shownLine_ == static_cast<int>(line)) display_.SetText(run.text);
  // One block serves all lines: the first write makes it, later ones find it there, and OnLineNews
  // drops it after the last.
  if (!noLogoff_) noLogoff_.emplace(dialog_, winfw::LoadResourceStringWide(IDS_SHUTDOWN_REASON));
}

void SocketHost::ShowRows() {
  if (!view_.Shown()) return;
  std::vector<SocketsView::Row> rows;
  for (std::size_t i = 0; i < lines_.Count(); ++i) {
    const line::SocketRow& row = lines_.Row(i);
    // Rows are added in line order, which lets ShowPicked and OnNotify use the picked row as the
    // line number.
    rows.push_back({lines_.UsbaspOf(i).name, StateOf(row),
                    numtext::Decimal(static_cast<std::uint64_t>(row.succeeded)) + " / " +
                        numtext::Decimal(static_cast<std::uint64_t>(row.failed)),
                    row.wantsOperator});
  }
  view_.SetRows(rows);
  ShowPicked();
}

void SocketHost::ShowPicked() {
  const int picked = view_.Picked();
  // Without a selection the output area keeps what it shows. The same row again is passed over, so
  // a refresh of the rows does not set the whole text anew.
  if (picked == shownLine_ || picked < 0 || static_cast<std::size_t>(picked) >= runs_.size()) return;
  shownLine_ = picked;
  display_.SetText(runs_[static_cast<std::size_t>(picked)]->text);
}

void SocketHost::ShowStatus() {
  // While a USBasp blinks, the status line keeps the message that names it.
  if (!active_ || lines_.Identifying()) return;
  // The first row that wants the operator is named; else how many write, and the counts.
  for (std::size_t i = 0; i < lines_.Count(); ++i) {
    const line::SocketRow& row = lines_.Row(i);
    if (!row.wantsOperator) continue;
    display_.ShowStatusLine(
        {winfw::FormatResourceStrings(IDS_SOCKETS_WANTS_OPERATOR, {lines_.UsbaspOf(i).name, StateOf(row)}),
         winfw::StatusText::Tone::Bad});
    return;
  }
  display_.ShowStatusLine({winfw::FormatResourceString(IDS_SOCKETS_STATUS, numtext::Decimal(lines_.Count())),
                           winfw::StatusText::Tone::Neutral});
}

void SocketHost::Settle() {
  using Awake = line::OperatorLine::Awake;
  const Awake awake = lines_.KeepAwake();
  awake_.Keep(awake == Awake::SystemAndDisplay ? winfw::KeepAwake::What::SystemAndDisplay
              : awake == Awake::System         ? winfw::KeepAwake::What::System
                                               : winfw::KeepAwake::What::Nothing);
  // Dropped first, since lines_ may have no next time and an old timer must not fire then.
  KillTimer(dialog_, kLinesTimer);
  if (const std::optional<line::Millis> due = lines_.NextTimer()) {
    const line::Millis now = Now();
    // Due at 5200 with the clock at 5000 gives 200 ms. A time already past gives 0, which Windows
    // raises to its shortest interval; the unsigned subtraction never sees a negative value.
    SetTimer(dialog_, kLinesTimer, *due > now ? static_cast<UINT>(*due - now) : 0, nullptr);
  }
}
