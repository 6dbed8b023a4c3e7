/*
 * Runs one OperatorLine per attached USBasp and merges their answers into one list of orders per
 * event. An event goes to one line by index, or through ForAll to the lines that have not ended.
 * The orders that come back pass through Take, which updates the row by Follow and separates the
 * window's orders from the line's own. The lines share the click's request in watching_, which
 * also lets a USBasp plugged in later join. Runs report by index, so indices must not shift while
 * a line is busy. The program's end is held back until the last line has ended.
 */
#include "line/socket_lines.h"

#include <algorithm>
#include <utility>

namespace line {

namespace {

using Kind = Order::Kind;
using State = SocketRow::State;
using Shown = programmer::ChipWatch::Shown;

// What a row shows after one of its line's orders.
void Follow(SocketRow& row, const Order& order) {
  // The row has no input but these orders, so a field that an order leaves alone keeps its value
  // from earlier ones. The serial set at StartWrite, for example, is still there when ShowResult
  // turns the row to Succeeded.
  switch (order.kind) {
    case Kind::StartWrite:
      row.state = State::Writing;
      row.serial = order.serial;
      // Cleared here because a failed result sets it only when there is a finding; otherwise the
      // previous chip's reason would stay beside the new failure.
      row.failure.reset();
      row.hung = false;
      row.wantsOperator = false;
      break;
    case Kind::ShowResult:
      if (order.outcome.Succeeded()) {
        row.state = State::Succeeded;
        ++row.succeeded;
      } else {
        row.state = State::Failed;
        row.hung = order.hungMs != 0;
        if (!order.outcome.findings.empty()) row.failure = order.outcome.findings.front().kind;
        ++row.failed;
      }
      break;
    case Kind::ShowStartFailure:
      row.state = State::Failed;
      row.wantsOperator = true;
      break;
    case Kind::ShowRefusal:
    case Kind::ReportGiveUp:
      // The line has stopped by itself.
      row.state = State::Failed;
      // Only a give-up brings findings to show. Neither of these two orders raises the failed
      // count, which ShowResult alone does.
      if (order.kind == Kind::ReportGiveUp && !order.outcome.findings.empty()) {
        row.failure = order.outcome.findings.front().kind;
      }
      row.hung = order.hungMs != 0;
      row.wantsOperator = true;
      break;
    case Kind::ShowWatchStatus:
      switch (order.shown) {
        case Shown::WaitingForRemoval:
          break;  // the result stays in view until the chip is taken away
        case Shown::WaitingForChip:
          row.state = State::WaitingForChip;
          row.wantsOperator = false;
          break;
        case Shown::WrongChip:
          row.state = State::WrongChip;
          row.part = order.text;
          break;
        case Shown::NoProgrammer:
          row.state = State::NoProgrammer;
          row.wantsOperator = true;
          break;
      }
      break;
    case Kind::ShowWatching:
      // Only the states that describe polling fall back to Idle. A row in Writing, Succeeded or
      // Failed keeps what it shows when the watch stops.
      if (!order.on &&
          (row.state == State::WaitingForChip || row.state == State::WrongChip || row.state == State::NoProgrammer)) {
        row.state = State::Idle;
      }
      break;
    default:
      break;
  }
}

// Orders that concern the whole window. Take never passes them on as a line's own, and it drops a
// line's AskToStop altogether, since Close asks that question for all.
bool IsWindows(Kind kind) { return kind == Kind::AskToStop || kind == Kind::SaveSettings || kind == Kind::EndProgram; }

}  // namespace

SocketLines::SocketLines(ProductionBook& book, FixAdvice& fixes, mbcs::LeadByteTest isLead)
    : book_(book), fixes_(fixes), isLead_(isLead) {}

SocketLines::~SocketLines() = default;

void SocketLines::Window(Kind kind, std::vector<LineOrders>& out) {
  LineOrders window;
  window.orders.emplace_back(kind);
  out.push_back(std::move(window));
}

void SocketLines::Take(std::size_t index, Orders orders, std::vector<LineOrders>& out) {
  Line& line = *lines_[index];
  LineOrders own;
  own.line = index;
  for (Order& order : orders) {
    // Before the branches below, because the last of them moves the order away.
    Follow(line.row, order);
    if (order.kind == Kind::EndProgram) {
      line.ended = true;
    } else if (order.kind == Kind::SaveSettings) {
      // Once for the window, from the first line that asks.
      if (std::none_of(out.begin(), out.end(), [](const LineOrders& o) {
            // Looking at the front order is enough: Window puts exactly one order into each entry
            // it adds.
            return o.line == kWindow && !o.orders.empty() && o.orders.front().kind == Kind::SaveSettings;
          })) {
        Window(Kind::SaveSettings, out);
      }
    } else if (!IsWindows(order.kind)) {
      own.orders.push_back(std::move(order));
    }
  }
  // Being unplugged outranks what the orders just set, except during a write. If a USBasp goes in
  // mid-write, its row stays Writing; the failed result then raises the failed count, and this
  // line turns the row to Unplugged.
  if (!line.present && line.row.state != State::Writing) line.row.state = State::Unplugged;
  if (!own.orders.empty()) out.push_back(std::move(own));
}

void SocketLines::EndIfAllEnded(std::vector<LineOrders>& out) {
  // With no lines at all the test holds too, so a close without any USBasp ends the program at
  // once. endSent_ keeps EndProgram from going out twice.
  if (endSent_ || !std::all_of(lines_.begin(), lines_.end(), [](const auto& l) { return l->ended; })) return;
  endSent_ = true;
  Window(Kind::EndProgram, out);
}

std::vector<LineOrders> SocketLines::ForAll(const std::function<Orders(OperatorLine&)>& event) {
  std::vector<LineOrders> out;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (!lines_[i]->ended) Take(i, event(lines_[i]->line), out);
  }
  return out;
}

std::vector<LineOrders> SocketLines::Attached(const std::vector<Usbasp>& usbasps, Millis now) {
  std::vector<LineOrders> out;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    Line& line = *lines_[i];
    const bool there =
        std::any_of(usbasps.begin(), usbasps.end(), [&](const Usbasp& u) { return u.port == line.usbasp.port; });
    // Lines are matched by port, not by name. A line whose USBasp is gone stays in the list, so
    // the indices of the others hold.
    if (line.present && !there) {
      // Its run fails by itself once the device is gone; nothing follows it.
      line.present = false;
      Take(i, line.line.StopWatching(), out);
      if (line.row.state != State::Writing) line.row.state = State::Unplugged;
      line.row.wantsOperator = true;
      book_.SoundAlarm();
    } else if (!line.present && there && !line.line.Busy() && !line.ended) {
      line.present = true;
      // The values follow SocketRow's field order, so a field added there must be added here as
      // well. Only the two counts survive the replugging.
      line.row = SocketRow{State::Idle, {}, {}, false, {}, line.row.succeeded, line.row.failed, false};
      if (watching_) Take(i, line.line.Watch(WithUsbasp(*watching_, line.usbasp), now), out);
    }
  }
  for (const Usbasp& usbasp : usbasps) {
    if (std::any_of(lines_.begin(), lines_.end(), [&](const auto& l) { return l->usbasp.port == usbasp.port; })) {
      for (auto& l : lines_) {
        if (l->usbasp.port == usbasp.port) l->usbasp.name = usbasp.name;
      }
      continue;
    }
    lines_.push_back(std::make_unique<Line>(book_, fixes_, isLead_));
    lines_.back()->usbasp = usbasp;
    // The line is already in the list, as Take looks it up by index.
    if (watching_) Take(lines_.size() - 1, lines_.back()->line.Watch(WithUsbasp(*watching_, usbasp), now), out);
  }
  return out;
}

WriteRequest SocketLines::WithUsbasp(WriteRequest request, const Usbasp& usbasp) {
  request.usbasp = usbasp.name;
  return request;
}

bool SocketLines::Busy() const {
  return std::any_of(lines_.begin(), lines_.end(), [](const auto& l) { return l->line.Busy(); });
}

bool SocketLines::Watching() const { return watching_.has_value(); }

std::size_t SocketLines::WritesUnderWay() const {
  return static_cast<std::size_t>(
      std::count_if(lines_.begin(), lines_.end(), [](const auto& l) { return l->row.state == State::Writing; }));
}

std::optional<Millis> SocketLines::NextTimer() const {
  std::optional<Millis> next;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto& l = lines_[i];
    std::optional<Millis> due = l->line.NextTimer();
    // A line waiting for its next poll waits until the identifying is over.
    if (due && Hushed(i)) due = std::max(*due, identifyUntil_);
    if (due && (!next || *due < *next)) next = due;
  }
  return next;
}

OperatorLine::Awake SocketLines::KeepAwake() const {
  OperatorLine::Awake most = OperatorLine::Awake::Nothing;
  // Relies on the Awake values being declared from the least need to the greatest.
  for (const auto& l : lines_) most = std::max(most, l->line.KeepAwake());
  return most;
}

std::vector<LineOrders> SocketLines::Click(const WriteRequest& request, Millis now) {
  if (watching_) {
    watching_.reset();
    return ForAll([](OperatorLine& line) { return line.StopWatching(); });
  }
  // After a stop, a write may still be finishing. Starting again must wait for it, because the
  // erase below shifts indices and the run's end would reach the wrong line.
  if (Busy()) return {};
  // Rows of USBasps gone since the last click go; the others start again.
  lines_.erase(std::remove_if(lines_.begin(), lines_.end(), [](const auto& l) { return !l->present; }), lines_.end());
  // Set even when no line is left; a USBasp attached later then starts watching with this request.
  watching_ = request;
  std::vector<LineOrders> out;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    lines_[i]->row.wantsOperator = false;
    Take(i, lines_[i]->line.Watch(WithUsbasp(request, lines_[i]->usbasp), now), out);
  }
  return out;
}

std::vector<LineOrders> SocketLines::Cancel(Millis now) {
  // Escape stops the watch as 停止 does; with nothing going on it ends the program.
  if (watching_ || Busy()) {
    // Stopped already, but a write is still finishing: Escape does nothing, so that it cannot end
    // the program under the write.
    if (!watching_) return {};
    watching_.reset();
    return ForAll([](OperatorLine& line) { return line.StopWatching(); });
  }
  std::vector<LineOrders> out = ForAll([now](OperatorLine& line) { return line.Cancel(now); });
  EndIfAllEnded(out);
  return out;
}

std::vector<LineOrders> SocketLines::Close(Millis now) {
  // A second close while the question is open must not ask it again.
  if (asking_) return {};
  std::vector<LineOrders> out;
  if (WritesUnderWay() > 0) {
    // One question for all the writes; nothing changes until it is answered.
    asking_ = true;
    Window(Kind::AskToStop, out);
    return out;
  }
  watching_.reset();
  out = ForAll([now](OperatorLine& line) { return line.Close(now); });
  EndIfAllEnded(out);
  return out;
}

std::vector<LineOrders> SocketLines::AnswerStop(bool yes, Millis now) {
  if (!asking_) return {};
  asking_ = false;
  // Close changed nothing but asking_, so after a no the watch and the writes simply go on.
  if (!yes) return {};
  watching_.reset();
  std::vector<LineOrders> out = ForAll([now](OperatorLine& line) {
    // A line that is still writing answers Close with a question of its own. The operator has
    // already said yes for all, so it is answered on the spot, and Take drops the AskToStop left
    // among the orders.
    Orders orders = line.Close(now);
    const bool asked =
        std::any_of(orders.begin(), orders.end(), [](const Order& o) { return o.kind == Kind::AskToStop; });
    if (!asked) return orders;
    Orders answered = line.AnswerStop(true, now);
    orders.insert(orders.end(), answered.begin(), answered.end());
    return orders;
  });
  EndIfAllEnded(out);
  return out;
}

bool SocketLines::QueryEndSession() {
  // Refused while any line writes, as one line refuses it.
  if (WritesUnderWay() > 0) return false;
  for (auto& l : lines_) l->line.QueryEndSession();
  return true;
}

std::vector<LineOrders> SocketLines::EndSession(bool ending, Millis now) {
  if (ending) watching_.reset();
  std::vector<LineOrders> out = ForAll([ending, now](OperatorLine& line) { return line.EndSession(ending, now); });
  // The settings are saved once when the session ends, even if no line asked for it or there are
  // no lines.
  if (ending && std::none_of(out.begin(), out.end(), [](const LineOrders& o) { return o.line == kWindow; })) {
    Window(Kind::SaveSettings, out);
  }
  return out;
}

std::vector<LineOrders> SocketLines::RunOutput(std::size_t line, std::string_view text, int permille, Millis now) {
  std::vector<LineOrders> out;
  if (line < lines_.size()) Take(line, lines_[line]->line.RunOutput(text, permille, now), out);
  return out;
}

std::vector<LineOrders> SocketLines::ToolExited(std::size_t line, Millis now) {
  std::vector<LineOrders> out;
  if (line < lines_.size()) Take(line, lines_[line]->line.ToolExited(now), out);
  return out;
}

std::vector<LineOrders> SocketLines::RunFinished(std::size_t line, const programmer::RunOutcome& outcome,
                                                 std::string_view output, Millis now) {
  std::vector<LineOrders> out;
  if (line >= lines_.size()) return out;
  Take(line, lines_[line]->line.RunFinished(outcome, output, now), out);
  // After a confirmed close, a line may end only when its run does. If it is the last one,
  // EndProgram has to go out from here.
  if (lines_[line]->ended) EndIfAllEnded(out);
  return out;
}

std::vector<LineOrders> SocketLines::Timer(Millis now) {
  // Checked before the loop, so that the lines held back poll in this same call. It must include
  // the exact moment: NextTimer names identifyUntil_ itself, and a wake-up at that time would
  // otherwise find them still held.
  if (identified_ && now >= identifyUntil_) identified_.reset();
  std::vector<LineOrders> out;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (!lines_[i]->ended && !Hushed(i)) Take(i, lines_[i]->line.Timer(now), out);
  }
  return out;
}

bool SocketLines::Hushed(std::size_t line) const {
  // Only a pause between polls is held back: a write or a poll under way still has its time limit.
  return identified_ && *identified_ != line && !lines_[line]->line.Running();
}

void SocketLines::Identify(std::size_t line, Millis now) {
  if (line >= lines_.size()) return;
  // Another call replaces the line and starts the time afresh.
  identified_ = line;
  identifyUntil_ = now + kIdentifyMs;
}

}  // namespace line
