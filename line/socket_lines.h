// Several USBasps in one window: a line per USBasp, each polling its own
// socket and writing the chip it finds, all sharing one production book (one
// serial at a time, one log) and the click's files. The operator's actions
// (写芯片/停止, Escape, a close, a logoff) reach every line; each line's
// runs stay its own, and a line never starts a run while its own goes on.
// Like OperatorLine it knows nothing of windows or processes: it is told what
// happens, by line, and answers with each line's orders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "line/operator_line.h"

namespace line {

// One attached USBasp as a line knows it.
struct Usbasp {
  std::string port;                 // what avrdude's -P takes: "usb:SIM0001", "usb:1:4"
  std::string name;                 // as the row and the log name it
  std::string key = std::string();  // what a name given to it is kept under: its own serial number; "" for none
};

// What a row of the sockets' view shows, kept up from its line's orders.
struct SocketRow {
  enum class State {
    Idle,            // not watching
    WaitingForChip,  // 等待芯片
    Writing,         // 正在写
    Succeeded,       // 成功 №serial: the written chip still in the socket
    Failed,          // 失败 and the reason
    WrongChip,       // a chip of another part waits to be taken away
    NoProgrammer,    // the USBasp does not answer
    Unplugged,       // 已拔出: Windows says it is gone; the line has stopped
  };
  State state = State::Idle;
  std::optional<std::uint64_t> serial;              // Writing, Succeeded
  std::optional<programmer::KnownFailure> failure;  // Failed: the first known failure, if any
  bool hung = false;                                // Failed: ended after a silence
  std::string part;                                 // WrongChip: the part found
  int succeeded = 0;
  int failed = 0;
  // The operator is wanted here: the line stopped by itself, or lost its USBasp.
  bool wantsOperator = false;
};

// One line's orders. The window's own (AskToStop, SaveSettings, EndProgram)
// come once, for kWindow.
inline constexpr std::size_t kWindow = static_cast<std::size_t>(-1);
struct LineOrders {
  std::size_t line = kWindow;
  Orders orders;
};

class SocketLines {
 public:
  SocketLines(ProductionBook& book, FixAdvice& fixes, mbcs::LeadByteTest isLead);
  ~SocketLines();

  std::size_t Count() const { return lines_.size(); }
  const Usbasp& UsbaspOf(std::size_t line) const { return lines_[line]->usbasp; }
  const SocketRow& Row(std::size_t line) const { return lines_[line]->row; }
  // A line that is gone (unplugged) keeps its row until the next click.
  bool Present(std::size_t line) const { return lines_[line]->present; }

  // The USBasps attached now, as listed. A line is kept for a USBasp still
  // there (same port); one that is gone is stopped and shown as 已拔出; a new
  // one gets a line, which joins the watch when the others are watching.
  std::vector<LineOrders> Attached(const std::vector<Usbasp>& usbasps, Millis now);

  // Any line runs or waits for a chip.
  bool Busy() const;
  bool Watching() const;
  // Writes under way, for the close question.
  std::size_t WritesUnderWay() const;
  std::optional<Millis> NextTimer() const;
  OperatorLine::Awake KeepAwake() const;

  // 写芯片: every present line watches its socket from its first chip. 停止
  // while watching: every line stops watching; a write under way ends as usual.
  std::vector<LineOrders> Click(const WriteRequest& request, Millis now);
  std::vector<LineOrders> Cancel(Millis now);
  // A close request: one question for all the writes under way (AskToStop
  // once), then AnswerStop for all.
  std::vector<LineOrders> Close(Millis now);
  std::vector<LineOrders> AnswerStop(bool yes, Millis now);
  bool QueryEndSession();
  std::vector<LineOrders> EndSession(bool ending, Millis now);

  // A line's run.
  std::vector<LineOrders> RunOutput(std::size_t line, std::string_view text, int permille, Millis now);
  std::vector<LineOrders> ToolExited(std::size_t line, Millis now);
  std::vector<LineOrders> RunFinished(std::size_t line, const programmer::RunOutcome& outcome, std::string_view output,
                                      Millis now);
  std::vector<LineOrders> Timer(Millis now);

  // Which USBasp is this row's? For a few seconds the other lines start no
  // poll, so that only this one's LED blinks (it lights at every run).
  void Identify(std::size_t line, Millis now);
  bool Identifying() const { return identified_.has_value(); }
  static constexpr Millis kIdentifyMs = 4000;

 private:
  struct Line {
    Line(ProductionBook& book, FixAdvice& fixes, mbcs::LeadByteTest isLead) : line(book, fixes, isLead) {}
    OperatorLine line;
    Usbasp usbasp;
    SocketRow row;
    bool present = true;
    bool ended = false;  // the line said EndProgram
  };
  // Takes a line's orders: its row follows them; EndProgram is held back
  // until every line has ended.
  void Take(std::size_t index, Orders orders, std::vector<LineOrders>& out);
  std::vector<LineOrders> ForAll(const std::function<Orders(OperatorLine&)>& event);
  void EndIfAllEnded(std::vector<LineOrders>& out);
  static void Window(Order::Kind kind, std::vector<LineOrders>& out);
  static WriteRequest WithUsbasp(WriteRequest request, const Usbasp& usbasp);
  bool Hushed(std::size_t line) const;

  ProductionBook& book_;
  FixAdvice& fixes_;
  mbcs::LeadByteTest isLead_;
  std::vector<std::unique_ptr<Line>> lines_;
  std::optional<WriteRequest> watching_;   // the click's request while the lines watch
  std::optional<std::size_t> identified_;  // the line whose LED alone blinks, until identifyUntil_
  Millis identifyUntil_ = 0;
  bool asking_ = false;  // the close question is open
  bool endSent_ = false;
};

}  // namespace line
