#include "line/operator_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "line/production_runs.h"
#include "tests/unit/fake_production_world.h"
#include "tests/unit/transcripts.h"

namespace {

constexpr const char* kNoTargetName = "avrdude7.1-no-target.txt";
constexpr const char* kWrongChip2313Name = "avrdude7.1-wrong-chip-2313.txt";
constexpr const char* kNoProgrammerName = "avrdude7.1-no-programmer.txt";
constexpr const char* kWrongSignatureName = "avrdude7.1-wrong-signature.txt";

using line::Millis;
using line::Order;
using line::Orders;
using programmer::RunOutcome;

const programmer::AvrdudeConf& TrimmedConf() {
  static const programmer::AvrdudeConf conf = [] {
    std::ifstream in(std::string(BURNLARK_AVRDUDE_CONF_DIR) + "/avrdude-7.1-trimmed.conf", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto reading = programmer::ReadAvrdudeConf(text);
    EXPECT_TRUE(reading.conf) << "fixture unreadable";
    return reading.conf ? *reading.conf : programmer::AvrdudeConf{};
  }();
  return conf;
}

// Production's book-keeping as it runs (line::ProductionRuns over a world in
// memory), noted in the same line as the orders. Whether a run may have put
// its serial into a chip is the simulated tool's to say, not the book's: a
// serial handed out again after such a run is noted SERIAL-REUSED.
class FakeBook final : public line::ProductionBook {
 public:
  testing_world::FakeProductionWorld world;
  bool refuse = false;
  bool unbookable = false;  // the journal cannot be written
  bool runWrote = false;    // the run that ends next may have written the chip
  std::string* notes = nullptr;

  void Start(bool enabled, bool handsFree) {
    world.SerialsOn();
    world.eepromFile = ":00000001FF\r\n";
    world.config["Enabled"] = enabled ? "1" : "0";
    world.config["Auto"] = handsFree ? "1" : "0";
    runs_.Load();
  }
  bool Enabled() const override { return runs_.Enabled(); }
  bool HandsFree() const override { return runs_.HandsFree(); }
  Preparation Prepare(const line::WriteRequest& request) override {
    Note("prepare(" + request.entry + ")");
    world.journalFails = refuse;
    Preparation prepared = runs_.Prepare(request);
    world.journalFails = false;
    if (!prepared.refusal.empty()) {
      prepared.refusal = "refused";
      return prepared;
    }
    inFlight_ = prepared.serial;
    if (inFlight_ && spent_.count(*inFlight_)) Note("SERIAL-REUSED");
    return prepared;
  }
  std::string Finish(const line::RunBooking& booking) override {
    static const char* const kResults[] = {"succeeded", "failed", "not-written", "unknown", "wrong-chip"};
    Note(std::string("book(") + kResults[static_cast<int>(booking.result)] + ")");
    if (runWrote && inFlight_) spent_.insert(*inFlight_);
    inFlight_.reset();
    world.journalFails = unbookable;
    const std::string problem = runs_.Finish(booking);
    world.journalFails = false;
    return problem.empty() ? "" : "unbooked";
  }
  void PassOver(const line::WriteRequest& request) override { Note("book-passed-over(" + request.entry + ")"); }
  void SoundAlarm() override { Note("alarm"); }
  std::string Serial() const {
    const line::BookView book = runs_.Book();
    return "next " + std::to_string(book.next.value_or(0)) + (book.inFlight ? " in flight" : "");
  }

 private:
  void Note(const std::string& note) { *notes += note + " "; }
  line::ProductionRuns runs_{world};
  std::optional<std::uint64_t> inFlight_;
  std::set<std::uint64_t> spent_;
};

class FakeFixes final : public line::FixAdvice {
 public:
  bool asks = true;
  std::string* notes = nullptr;
  bool AsksFixes() override { return asks; }
  void StopAskingFixes() override {
    asks = false;
    *notes += "stop-asking ";
  }
  const programmer::AvrdudeConf* PartsFor(const std::vector<programmer::FailureFinding>&) override {
    return &TrimmedConf();
  }
};

// `clicked`: the last click's request. A write names its files only when they
// are not the click's, which no case expects: so every case checks that a
// fix's and the watch's writes write what the click asked for.
std::string Describe(const Order& order, const line::WriteRequest& clicked) {
  using Kind = Order::Kind;
  using Shown = programmer::ChipWatch::Shown;
  switch (order.kind) {
    case Kind::StartWrite: {
      std::string write = "write(" + order.entry + (order.serial ? " #" + std::to_string(*order.serial) : "") + ")";
      if (!order.request) return write + "[no request]";
      if (order.request->entry != order.entry) write += "[the request's entry: " + order.request->entry + "]";
      if (order.request->flashFile != clicked.flashFile || order.request->eepromFile != clicked.eepromFile) {
        write += "[not the click's files: " + order.request->flashFile + "," + order.request->eepromFile + "]";
      }
      return write;
    }
    case Kind::StartCheck: {
      static const char* const kChecks[] = {"none", "read", "verify", "erase", "identify"};
      std::string check = std::string(kChecks[static_cast<int>(order.check)]) + "(" + order.entry + ")";
      if (!order.request || order.request->flashFile != clicked.flashFile) check += "[not the click's files]";
      return check;
    }
    case Kind::ShowCheckResult:
      return std::string("check-result(") + (order.outcome.Succeeded() ? "ok" : "failed") + ")";
    case Kind::StartPoll:
      return "poll(" + order.entry + ")";
    case Kind::StopRun:
      return "stop";
    case Kind::ShowOutput:
      return "output(" + order.text + ")";
    case Kind::ShowResult:
      if (order.hungMs) return "result(hung " + std::to_string(order.hungMs / 1000) + "s)";
      return std::string("result(") + (order.outcome.Succeeded() ? "ok" : "failed") + ")";
    case Kind::ShowStartFailure:
      return "start-failed";
    case Kind::ShowRefusal:
      return "refusal(" + order.text + ")";
    case Kind::AskToStop:
      return "ask-stop";
    case Kind::AskFix:
      switch (order.question.kind) {
        case programmer::FixQuestion::Kind::SlowerClock:
          return "ask-slower(" + order.question.entry + ")";
        case programmer::FixQuestion::Kind::KeepEntry:
          return "ask-keep(" + order.question.entry + ")";
        case programmer::FixQuestion::Kind::OtherPart: {
          std::string ids;
          for (const auto& part : order.question.parts) ids += (ids.empty() ? "" : " ") + part.id;
          return "ask-part(" + ids + ")";
        }
        case programmer::FixQuestion::Kind::None:
          return "ask-nothing";
      }
      return "?";
    case Kind::AddMcuEntry:
      return "add(" + order.entry + ")";
    case Kind::ShowWatching:
      return order.on ? "watching" : "not-watching";
    case Kind::ShowWatchStatus:
      switch (order.shown) {
        case Shown::WaitingForRemoval:
          return std::string("wait-removal(") + (order.succeeded ? "ok" : "failed") + ")";
        case Shown::WaitingForChip:
          return "wait-chip";
        case Shown::WrongChip:
          return "wrong-chip(" + order.text + ")";
        case Shown::NoProgrammer:
          return "no-usbasp";
      }
      return "?";
    case Kind::ReportPassedOver:
      return "passed-over(" + order.text + ")";
    case Kind::ReportGiveUp:
      return order.hungMs ? "gave-up(hung " + std::to_string(order.hungMs / 1000) + "s)" : "gave-up";
    case Kind::ShowIdleStatus:
      return "idle-status";
    case Kind::SaveSettings:
      return "save";
    case Kind::EndProgram:
      return "end";
  }
  return "?";
}

RunOutcome Exited(unsigned long code, const std::string& output) {
  return ExitedAfterSaying(code, output, std::chrono::seconds(3));
}

struct Step {
  Millis after;        // ms since the last step
  const char* event;   // see Line::Give
  const char* orders;  // the notes and the orders, blank-separated
};

struct Case {
  const char* what;
  const char* entry;
  bool production;
  bool handsFree;
  std::vector<Step> steps;
};

// Plays a case's events into a line on a simulated clock.
class Line {
 public:
  Line(const Case& c) : entry_(c.entry) {
    book_.notes = fixes_.notes = &notes_;
    book_.Start(c.production, c.handsFree);
  }

  // Events: click (files a.hex, b.hex), click-c (c.hex, d.eep), idle? (the
  // line's Idle and Busy), cancel, close, out, exit, timer, stop-yes, stop-no, yes,
  // no, yes+stop-asking, refuse-next (production refuses the next write),
  // unbookable (config.ini cannot be written),
  // serial (the book's next serial), query-end, end-session, end-called-off;
  // a write's or poll's end: ok, stopped, not-started, still-runs,
  // failed-in-eeprom (after avrdude began writing it), failed-quietly (exit 1
  // with no known wording), or a transcript's name (the
  // tool exited with 1), and for polls: poll-chip, poll-empty, poll-t2313,
  // poll-no-usbasp, poll-odd.
  std::string Give(const std::string& event) {
    notes_.clear();
    Orders orders;
    if (event == "click" || event == "click-c") {
      clicked_ = event == "click" ? line::WriteRequest{entry_, "a.hex", "b.hex", 2}
                                  : line::WriteRequest{entry_, "c.hex", "d.eep", 2};
      orders = line_.Click(clicked_, now_);
    } else if (event == "read" || event == "verify" || event == "erase" || event == "identify") {
      using programmer::ChipCheck;
      const ChipCheck check = event == "read"     ? ChipCheck::ReadBack
                              : event == "verify" ? ChipCheck::Verify
                              : event == "erase"  ? ChipCheck::Erase
                                                  : ChipCheck::Identify;
      clicked_ = line::WriteRequest{entry_, "a.hex", "b.hex", 2};
      orders = line_.Check(check, clicked_, now_);
    } else if (event == "idle?") {
      return line_.Idle() ? "idle" : line_.Busy() ? "not idle, busy" : "not idle";
    } else if (event == "cancel") {
      orders = line_.Cancel(now_);
    } else if (event == "close") {
      orders = line_.Close(now_);
    } else if (event == "out") {
      orders = line_.RunOutput("x", 500, now_);
    } else if (event == "exit") {
      orders = line_.ToolExited(now_);
    } else if (event == "timer") {
      orders = line_.Timer(now_);
    } else if (event == "stop-yes" || event == "stop-no") {
      orders = line_.AnswerStop(event == "stop-yes", now_);
    } else if (event == "yes" || event == "no" || event == "yes+stop-asking" || event == "no+stop-asking") {
      orders = line_.AnswerFix(
          {event == "yes" || event == "yes+stop-asking", 0, event.find("+stop-asking") != std::string::npos}, now_);
    } else if (event == "serial") {
      return book_.Serial();
    } else if (event == "refuse-next") {
      book_.refuse = true;
    } else if (event == "unbookable") {
      book_.unbookable = true;
    } else if (event == "query-end") {
      return line_.QueryEndSession() ? "allowed" : "refused";
    } else if (event == "end-session" || event == "end-called-off") {
      orders = line_.EndSession(event == "end-session", now_);
    } else {
      orders = Finish(event);
    }
    std::string said = notes_;
    for (const Order& order : orders) said += Describe(order, clicked_) + " ";
    if (!said.empty()) said.pop_back();
    return said;
  }

  void Advance(Millis ms) { now_ += ms; }
  const line::OperatorLine& Get() const { return line_; }
  FakeFixes& Fixes() { return fixes_; }

 private:
  Orders Finish(const std::string& event) {
    // What the simulated tool did: only these never reached the chip's memories.
    static const std::set<std::string> kWroteNothing = {
        "not-started", "poll-chip",   "poll-empty",       "poll-t2313",      "poll-no-usbasp",
        "poll-odd",    kNoTargetName, kWrongChip2313Name, kNoProgrammerName, kWrongSignatureName};
    book_.runWrote = kWroteNothing.count(event) == 0;
    if (event == "ok") return line_.RunFinished(Exited(0, "ok"), "ok", now_);
    if (event == "poll-chip") return line_.RunFinished(Exited(0, ""), "", now_);
    if (event == "stopped" || event == "not-started" || event == "still-runs") {
      RunOutcome outcome;
      outcome.ending = event == "stopped"       ? RunOutcome::Ending::Stopped
                       : event == "not-started" ? RunOutcome::Ending::NotStarted
                                                : RunOutcome::Ending::StillRuns;
      return line_.RunFinished(outcome, "", now_);
    }
    if (event.rfind("signature-", 0) == 0) {
      // A chip of another part, with its signature and no part named.
      const std::string output = "avrdude: Device signature = 0x" + event.substr(10) +
                                 "\r\navrdude: Expected signature for ATmega8 is 1E 93 07\r\n";
      return line_.RunFinished(Exited(1, output), output, now_);
    }
    if (event == "failed-in-eeprom") {
      const std::string output =
          "avrdude: 100 bytes of flash verified\r\navrdude: writing 64 bytes eeprom ...\r\n\r\nWriting | ###";
      return line_.RunFinished(Exited(1, output), output, now_);
    }
    static const std::pair<const char*, const char*> kPolls[] = {
        {"poll-empty", "avrdude7.1-no-target.txt"},
        {"poll-t2313", "avrdude7.1-wrong-chip-2313.txt"},
        {"poll-no-usbasp", "avrdude7.1-no-programmer.txt"},
    };
    std::string transcript = event;
    for (const auto& poll : kPolls) {
      if (event == poll.first) transcript = poll.second;
    }
    const std::string output = event == "poll-odd" || event == "failed-quietly"
                                   ? std::string("avrdude: something new\r\n")
                                   : WithCrLf(ReadTranscript(transcript));
    return line_.RunFinished(Exited(1, output), output, now_);
  }

  std::string entry_;
  line::WriteRequest clicked_;
  std::string notes_;
  FakeBook book_;
  FakeFixes fixes_;
  line::OperatorLine line_{book_, fixes_, mbcs::IsLeadByteCp936};
  Millis now_ = 100000;
};

void Play(const Case& c) {
  Line line(c);
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    line.Advance(step.after);
    EXPECT_EQ(line.Give(step.event), step.orders) << c.what << ", step " << i + 1 << ": " << step.event;
  }
}

constexpr const char* kNoTarget = kNoTargetName;
constexpr const char* kWrongChip2313 = kWrongChip2313Name;
constexpr const char* kWrongM328p = kWrongSignatureName;

TEST(OperatorLineTest, AClickAndTheFixesOfferedAfterIt) {
  const Case cases[] = {
      {"a write that works asks nothing",
       "m8",
       false,
       false,
       {{0, "click", "write(m8)"}, {200, "out", "output(x)"}, {3000, "ok", "result(ok)"}, {0, "click", "write(m8)"}}},
      {"a slow chip: a slower clock accepted, then kept",
       "m8",
       false,
       false,
       {{0, "click", "write(m8)"},
        {0, kNoTarget, "result(failed) ask-slower(m8 -B 32)"},
        {0, "yes", "write(m8 -B 32)"},
        {0, "ok", "result(ok) ask-keep(m8 -B 32)"},
        {0, "yes", "add(m8 -B 32)"},
        {0, "click", "write(m8)"}}},
      {"a chip on a 32 kHz crystal, kept declined",
       "m8",
       false,
       false,
       {{0, "click", "write(m8)"},
        {0, kNoTarget, "result(failed) ask-slower(m8 -B 32)"},
        {0, "yes", "write(m8 -B 32)"},
        {0, kNoTarget, "result(failed) ask-slower(m8 -B 250)"},
        {0, "yes", "write(m8 -B 250)"},
        {0, "ok", "result(ok) ask-keep(m8 -B 250)"},
        {0, "no", ""}}},
      {"a wrong chip, its switch declined, then accepted at the next click",
       "2313",
       false,
       false,
       {{0, "click", "write(2313)"},
        {0, kWrongChip2313, "result(failed) ask-part(t2313)"},
        {0, "no", ""},
        {0, "click", "write(2313)"},
        {0, kWrongChip2313, "result(failed) ask-part(t2313)"},
        {0, "yes", "add(t2313) write(t2313)"},
        {0, "ok", "result(ok)"}}},
      // Two chips that name each other must not bounce, whatever lies between.
      {"a part accepted in one click is never offered again",
       "2313",
       false,
       false,
       {{0, "click", "write(2313)"},
        {0, kWrongChip2313, "result(failed) ask-part(t2313)"},
        {0, "yes", "add(t2313) write(t2313)"},
        {0, kWrongM328p, "result(failed) ask-part(m328p)"},
        {0, "yes", "add(m328p) write(m328p)"},
        {0, kWrongChip2313, "result(failed)"}}},
      {"不再询问 stops the questions for this click and after",
       "m8",
       false,
       false,
       {{0, "click", "write(m8)"},
        {0, kNoTarget, "result(failed) ask-slower(m8 -B 32)"},
        {0, "yes+stop-asking", "stop-asking write(m8 -B 32)"},
        {0, "ok", "result(ok)"},
        {0, "click", "write(m8)"},
        {0, kNoTarget, "result(failed)"}}},
      {"a tool that does not start",
       "m8",
       false,
       false,
       {{0, "click", "write(m8)"}, {0, "not-started", "start-failed"}, {0, "click", "write(m8)"}}},
  };
  for (const Case& c : cases) Play(c);
}

TEST(OperatorLineTest, ProductionBooksEveryWriteAndHandsFreeWritesEachNextChip) {
  const Case cases[] = {
      {"each write is prepared and booked; a failure keeps the serial",
       "m8",
       true,
       false,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {0, "ok", "book(succeeded) result(ok)"},
        {0, "click", "prepare(m8) write(m8 #1001)"},
        {0, kWrongChip2313, "book(failed) result(failed)"},
        {0, "click", "prepare(m8) write(m8 #1001)"},
        {0, "not-started", "book(not-written) start-failed"}}},
      {"hands-free: removal, a wrong chip, an unplugged USBasp and 停止",
       "m8",
       true,
       true,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {3000, "ok", "book(succeeded) result(ok) watching wait-removal(ok) poll(m8)"},
        // The chip just written is still there: it is not written again.
        {300, "poll-chip", "wait-removal(ok)"},
        {200, "timer", "poll(m8)"},
        {300, "poll-chip", "wait-removal(ok)"},
        {200, "timer", "poll(m8)"},
        // A change is looked at again at once; what that second look agrees with is acted on.
        {300, "poll-empty", "wait-removal(ok) poll(m8)"},
        {300, "poll-empty", "wait-chip"},
        {200, "timer", "poll(m8)"},
        {300, "poll-t2313", "wait-chip poll(m8)"},
        {300, "poll-t2313", "book-passed-over(m8) passed-over(t2313) wrong-chip(t2313)"},
        {200, "timer", "poll(m8)"},
        {300, "poll-empty", "wrong-chip(t2313) poll(m8)"},
        {300, "poll-empty", "wait-chip"},
        {200, "timer", "poll(m8)"},
        {300, "poll-chip", "wait-chip poll(m8)"},
        {300, "poll-chip", "prepare(m8) not-watching write(m8 #1001)"},
        {3000, "ok", "book(succeeded) result(ok) watching wait-removal(ok) poll(m8)"},
        // Unplugged: looked for every 2 s, start to start.
        {300, "poll-no-usbasp", "alarm no-usbasp"},
        {200, "timer", ""},
        {1500, "timer", "poll(m8)"},
        {300, "poll-empty", "wait-removal(ok) poll(m8)"},
        {200, "timer", ""},
        {100, "click", "stop"},
        {100, "timer", ""},
        {0, "stopped", "not-watching idle-status"},
        {0, "click", "prepare(m8) write(m8 #1002)"}}},
      {"停止 between polls, and Escape",
       "m8",
       true,
       true,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {0, "ok", "book(succeeded) result(ok) watching wait-removal(ok) poll(m8)"},
        {300, "poll-chip", "wait-removal(ok)"},
        {0, "click", "not-watching idle-status"},
        {500, "timer", ""},
        {0, "click", "prepare(m8) write(m8 #1001)"},
        {0, "ok", "book(succeeded) result(ok) watching wait-removal(ok) poll(m8)"},
        {0, "cancel", "stop"},
        {0, "stopped", "not-watching idle-status"}}},
      {"the watch's writes ask no fixes and it goes on with the entry the click's fix used",
       "m8",
       true,
       true,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {0, kNoTarget, "book(failed) result(failed) ask-slower(m8 -B 32)"},
        {0, "yes", "prepare(m8 -B 32) write(m8 -B 32 #1000)"},
        {0, "ok", "book(succeeded) result(ok) ask-keep(m8 -B 32)"},
        {0, "no", "watching wait-removal(ok) poll(m8 -B 32)"},
        {500, "poll-empty", "wait-removal(ok) poll(m8 -B 32)"},
        {500, "poll-empty", "wait-chip poll(m8 -B 32)"},
        {500, "poll-chip", "wait-chip poll(m8 -B 32)"},
        {500, "poll-chip", "prepare(m8 -B 32) not-watching write(m8 -B 32 #1001)"},
        {0, kNoTarget, "book(failed) result(failed) watching wait-removal(failed) poll(m8 -B 32)"}}},
      {"production: a chip of another part is the wrong chip, not switched to",
       "2313",
       true,
       false,
       {{0, "click", "prepare(2313) write(2313 #1000)"},
        {0, kWrongChip2313, "book(failed) result(failed)"},
        {0, "click", "prepare(2313) write(2313 #1000)"}}},
      {"hands-free after a chain of slower clocks that never worked waits with the entry picked",
       "m8",
       true,
       true,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {0, kNoTarget, "book(failed) result(failed) ask-slower(m8 -B 32)"},
        {0, "yes", "prepare(m8 -B 32) write(m8 -B 32 #1000)"},
        {0, kNoTarget, "book(failed) result(failed) ask-slower(m8 -B 250)"},
        {0, "no", "watching wait-removal(failed) poll(m8)"}}},
      {"a poll that cannot be judged twice ends the watch",
       "m8",
       true,
       true,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {0, "ok", "book(succeeded) result(ok) watching wait-removal(ok) poll(m8)"},
        {500, "poll-odd", "wait-removal(ok) poll(m8)"},
        {500, "poll-odd", "alarm gave-up not-watching"},
        {0, "click", "prepare(m8) write(m8 #1001)"}}},
      {"a booking that cannot be written stops the line before the next chip",
       "m8",
       true,
       true,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {0, "unbookable", ""},
        {0, "ok", "book(succeeded) result(ok) refusal(unbooked)"},
        {500, "timer", ""}}},
      {"a setting that refuses the watch's write stops the watch",
       "m8",
       true,
       true,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {0, "ok", "book(succeeded) result(ok) watching wait-removal(ok) poll(m8)"},
        {500, "poll-empty", "wait-removal(ok) poll(m8)"},
        {500, "poll-empty", "wait-chip poll(m8)"},
        {0, "refuse-next", ""},
        {500, "poll-chip", "wait-chip poll(m8)"},
        {500, "poll-chip", "prepare(m8) not-watching refusal(refused)"},
        {500, "timer", ""}}},
  };
  for (const Case& c : cases) Play(c);
}

// However a write with a serial ends, the serial reaches one chip at most: a
// run that may have begun writing the EEPROM spends it; a failure known to
// come before the EEPROM keeps it for the retry.
TEST(OperatorLineTest, EveryEndingOfAWriteIsBookedSoThatNoSerialReachesTwoChips) {
  const Case cases[] = {
      {"exit 0",
       "m8",
       true,
       false,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {0, "serial", "next 1000 in flight"},
        {0, "ok", "book(succeeded) result(ok)"},
        {0, "serial", "next 1001"}}},
      {"exit 1 before anything was written: the serial is kept for the retry",
       "m8",
       true,
       false,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {0, kWrongChip2313, "book(failed) result(failed)"},
        {0, "serial", "next 1000"},
        {0, "click", "prepare(m8) write(m8 #1000)"}}},
      {"a flash verify error: the EEPROM may be written after it, so the serial is spent",
       "m8",
       true,
       false,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {0, "avrdude7.1-verify-locked.txt", "book(unknown) result(failed)"},
        {0, "serial", "next 1001"},
        {0, "click", "prepare(m8) write(m8 #1001)"}}},
      {"exit 1 with wording not known (an entry with -q -q): the serial is spent",
       "m8 -q -q",
       true,
       false,
       {{0, "click", "prepare(m8 -q -q) write(m8 -q -q #1000)"},
        {0, "failed-quietly", "book(unknown) result(failed)"},
        {0, "serial", "next 1001"}}},
      {"exit 1 once the EEPROM write had begun",
       "m8",
       true,
       false,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {0, "failed-in-eeprom", "book(unknown) result(failed)"},
        {0, "serial", "next 1001"},
        {0, "click", "prepare(m8) write(m8 #1001)"}}},
      {"stopped during the EEPROM write by a close",
       "m8",
       true,
       false,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {0, "close", "ask-stop"},
        {0, "stop-yes", "stop"},
        {0, "stopped", "book(unknown) end"},
        {0, "serial", "next 1001"}}},
      {"ended by a logoff",
       "m8",
       true,
       true,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {0, "end-session", "save stop"},
        {0, "stopped", "book(unknown) end"},
        {0, "serial", "next 1001"}}},
      {"still running after its output closed",
       "m8",
       true,
       false,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {0, "still-runs", "book(unknown) result(failed)"},
        {0, "serial", "next 1001"}}},
      {"hung",
       "m8",
       true,
       false,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {60000, "timer", "stop"},
        {0, "stopped", "book(unknown) result(hung 60s)"},
        {0, "serial", "next 1001"}}},
      {"never started",
       "m8",
       true,
       false,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {0, "not-started", "book(not-written) start-failed"},
        {0, "serial", "next 1000"},
        {0, "click", "prepare(m8) write(m8 #1000)"}}},
  };
  for (const Case& c : cases) Play(c);
}

TEST(OperatorLineTest, ClosingAndLoggingOff) {
  const Case cases[] = {
      {"a close during a write, 否: the write goes on",
       "m8",
       false,
       false,
       {{0, "click", "write(m8)"},
        {500, "close", "ask-stop"},
        {0, "close", ""},
        {0, "out", "output(x)"},
        {0, "stop-no", ""},
        {0, "ok", "result(ok)"},
        {0, "cancel", "end"}}},
      {"a close during a write, 是: the tool is ended and the program with it",
       "m8",
       true,
       false,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {500, "close", "ask-stop"},
        {0, "stop-yes", "stop"},
        {0, "stopped", "book(unknown) end"}}},
      {"是 after the write ended still closes; 否 lets its questions come",
       "m8",
       false,
       false,
       {{0, "click", "write(m8)"}, {0, "close", "ask-stop"}, {0, kNoTarget, "result(failed)"}, {0, "stop-yes", "end"}}},
      {"否 after the write ended lets its questions come",
       "m8",
       false,
       false,
       {{0, "click", "write(m8)"},
        {0, "close", "ask-stop"},
        {0, kNoTarget, "result(failed)"},
        {0, "stop-no", "ask-slower(m8 -B 32)"}}},
      {"a close once the tool has exited asks nothing and closes with the result",
       "m8",
       false,
       false,
       {{0, "click", "write(m8)"}, {0, "exit", ""}, {0, "close", ""}, {2000, "ok", "result(ok) end"}}},
      {"a close while waiting ends without a question, during a poll or between",
       "m8",
       true,
       true,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {0, "ok", "book(succeeded) result(ok) watching wait-removal(ok) poll(m8)"},
        {100, "close", "stop"},
        {0, "stopped", "end"}}},
      {"between polls",
       "m8",
       true,
       true,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {0, "ok", "book(succeeded) result(ok) watching wait-removal(ok) poll(m8)"},
        {100, "poll-chip", "wait-removal(ok)"},
        {0, "close", "end"}}},
      {"a logoff is refused during a write, allowed after it",
       "m8",
       false,
       false,
       {{0, "click", "write(m8)"},
        {0, "query-end", "refused"},
        {0, "ok", "result(ok)"},
        {0, "query-end", "allowed"},
        {0, "end-session", "save"}}},
      {"a logoff allowed while waiting starts no poll until it is called off",
       "m8",
       true,
       true,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {0, "ok", "book(succeeded) result(ok) watching wait-removal(ok) poll(m8)"},
        {0, "query-end", "allowed"},
        {500, "poll-empty", "wait-removal(ok)"},
        {5000, "timer", ""},
        {0, "end-called-off", ""},
        {0, "timer", "poll(m8)"},
        {500, "poll-empty", "wait-chip poll(m8)"}}},
      {"nor a write for the chip a poll under way finds",
       "m8",
       true,
       true,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {0, "ok", "book(succeeded) result(ok) watching wait-removal(ok) poll(m8)"},
        {500, "poll-empty", "wait-removal(ok) poll(m8)"},
        {500, "poll-empty", "wait-chip poll(m8)"},
        {500, "poll-chip", "wait-chip poll(m8)"},
        {0, "query-end", "allowed"},
        {500, "poll-chip", "wait-chip"},
        {0, "end-called-off", ""},
        {0, "timer", "poll(m8)"},
        {500, "poll-chip", "prepare(m8) not-watching write(m8 #1001)"}}},
      {"the session ends during a poll",
       "m8",
       true,
       true,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {0, "ok", "book(succeeded) result(ok) watching wait-removal(ok) poll(m8)"},
        {0, "query-end", "allowed"},
        {0, "end-session", "save stop"},
        {0, "stopped", "end"}}},
  };
  for (const Case& c : cases) Play(c);
}

TEST(OperatorLineTest, AToolThatHangsIsEndedAndSaysSo) {
  const Case cases[] = {
      {"a write that says nothing for a minute",
       "m8",
       true,
       false,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {59000, "out", "output(x)"},
        {59999, "timer", ""},
        {1, "timer", "stop"},
        {5, "timer", ""},
        {0, "stopped", "book(unknown) result(hung 60s)"},
        {0, "click", "prepare(m8) write(m8 #1001)"}}},
      {"a poll that does not end in 20 s is a reading that cannot be judged",
       "m8",
       true,
       true,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {0, "ok", "book(succeeded) result(ok) watching wait-removal(ok) poll(m8)"},
        {19999, "timer", ""},
        {1, "timer", "stop"},
        {0, "stopped", "wait-removal(ok) poll(m8)"},
        {300, "poll-empty", "wait-removal(ok)"},
        {200, "timer", "poll(m8)"},
        {20000, "timer", "stop"},
        {0, "stopped", "wait-removal(ok) poll(m8)"},
        {20000, "timer", "stop"},
        {0, "stopped", "alarm gave-up(hung 20s) not-watching"}}},
  };
  for (const Case& c : cases) Play(c);
}

// Names handed over from outside are taken only when the line is idle: they
// change the edits, and what a fix's 是 or the next chip writes must not change.
TEST(OperatorLineTest, IdleOnlyWhenNothingRunsNoChipIsAwaitedAndNoFixIsAsked) {
  const Case cases[] = {
      {"a fix question is open: nothing runs, yet the line is not idle",
       "m8",
       false,
       false,
       {{0, "idle?", "idle"},
        {0, "click", "write(m8)"},
        {0, "idle?", "not idle, busy"},
        {0, kNoTarget, "result(failed) ask-slower(m8 -B 32)"},
        {0, "idle?", "not idle"},
        {0, "yes", "write(m8 -B 32)"},
        {0, "ok", "result(ok) ask-keep(m8 -B 32)"},
        {0, "idle?", "not idle"},
        {0, "no", ""},
        {0, "idle?", "idle"}}},
      {"the close question holds back what follows a write",
       "m8",
       false,
       false,
       {{0, "click", "write(m8)"},
        {0, "close", "ask-stop"},
        {0, kNoTarget, "result(failed)"},
        {0, "idle?", "not idle"},
        {0, "stop-no", "ask-slower(m8 -B 32)"},
        {0, "idle?", "not idle"},
        {0, "no", ""},
        {0, "idle?", "idle"},
        {0, "cancel", "end"},
        {0, "idle?", "not idle"}}},
      {"hands-free: during a poll and between polls; 停止 ends it",
       "m8",
       true,
       true,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {0, "ok", "book(succeeded) result(ok) watching wait-removal(ok) poll(m8)"},
        {0, "idle?", "not idle, busy"},
        {300, "poll-chip", "wait-removal(ok)"},
        {0, "idle?", "not idle, busy"},
        {0, "click", "not-watching idle-status"},
        {0, "idle?", "idle"}}},
      {"a write refused, or a tool that did not start, leaves it idle",
       "m8",
       true,
       false,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {0, "not-started", "book(not-written) start-failed"},
        {0, "idle?", "idle"},
        {0, "refuse-next", ""},
        {0, "click", "prepare(m8) refusal(refused)"},
        {0, "idle?", "idle"}}},
  };
  for (const Case& c : cases) Play(c);
}

// The production book hashes and logs the click's files; a fix's write and
// each hands-free write write them, whatever the edits say by then (every case
// checks this; see Describe). Here the second click's files differ from the first's.
TEST(OperatorLineTest, EveryWriteOfAClickWritesTheClicksFiles) {
  const Case cases[] = {
      {"a fix's write and the watch's writes, after a click with other files",
       "m8",
       true,
       true,
       {{0, "click", "prepare(m8) write(m8 #1000)"},
        {0, "ok", "book(succeeded) result(ok) watching wait-removal(ok) poll(m8)"},
        {0, "cancel", "stop"},
        {0, "stopped", "not-watching idle-status"},
        {0, "click-c", "prepare(m8) write(m8 #1001)"},
        {0, kNoTarget, "book(failed) result(failed) ask-slower(m8 -B 32)"},
        {0, "yes", "prepare(m8 -B 32) write(m8 -B 32 #1001)"},
        {0, "ok", "book(succeeded) result(ok) ask-keep(m8 -B 32)"},
        {0, "no", "watching wait-removal(ok) poll(m8 -B 32)"},
        {500, "poll-empty", "wait-removal(ok) poll(m8 -B 32)"},
        {500, "poll-empty", "wait-chip poll(m8 -B 32)"},
        {500, "poll-chip", "wait-chip poll(m8 -B 32)"},
        {500, "poll-chip", "prepare(m8 -B 32) not-watching write(m8 -B 32 #1002)"}}},
      {"a wrong chip's part, outside production",
       "2313",
       false,
       false,
       {{0, "click-c", "write(2313)"},
        {0, kWrongChip2313, "result(failed) ask-part(t2313)"},
        {0, "yes", "add(t2313) write(t2313)"}}},
  };
  for (const Case& c : cases) Play(c);
}

TEST(OperatorLineTest, ChecksOfTheChipRunAloneAndNeverTouchTheBook) {
  const Case cases[] = {
      {"identify: the only part with the signature found is picked in the list, nothing more runs",
       "m8",
       false,
       false,
       {{0, "identify", "identify(m8)"},
        {0, "signature-1e9514", "check-result(failed) add(m328)"},
        {0, "idle?", "idle"}}},
      // avrdude names one ("probably t2313"), yet t2313a has the same signature.
      {"identify: every part with the signature is offered, not only the one avrdude names",
       "m8",
       false,
       false,
       {{0, "identify", "identify(m8)"},
        {0, kWrongChip2313, "check-result(failed) ask-part(t2313 t2313a)"},
        {0, "no", ""},
        {0, "idle?", "idle"}}},
      {"identify: a signature several parts share asks which; the answer is picked and not run",
       "m8",
       false,
       false,
       {{0, "identify", "identify(m8)"},
        {0, "signature-1e950f", "check-result(failed) ask-part(m328p lgt8f328p)"},
        {0, "yes", "add(m328p)"},
        {0, "idle?", "idle"}}},
      {"identify: the part picked answers",
       "m8",
       false,
       false,
       {{0, "identify", "identify(m8)"}, {0, "ok", "check-result(ok)"}, {0, "idle?", "idle"}}},
      {"identify picks the part even with the fixes' questions turned off",
       "m8",
       false,
       false,
       {{0, "click", "write(m8)"},
        {0, kNoTarget, "result(failed) ask-slower(m8 -B 32)"},
        {0, "no+stop-asking", "stop-asking"},
        {0, "identify", "identify(m8)"},
        {0, kWrongChip2313, "check-result(failed) ask-part(t2313 t2313a)"},
        {0, "yes", "add(t2313)"}}},
      {"a slow chip: a read is run again with a slower clock, which is not offered to keep",
       "m8",
       false,
       false,
       {{0, "read", "read(m8)"},
        {0, kNoTarget, "check-result(failed) ask-slower(m8 -B 32)"},
        {0, "yes", "read(m8 -B 32)"},
        {0, "ok", "check-result(ok)"},
        {0, "idle?", "idle"}}},
      {"a read or verify of another part's chip offers no switch: the files are the part picked's",
       "m8",
       false,
       false,
       {{0, "verify", "verify(m8)"},
        {0, kWrongChip2313, "check-result(failed)"},
        {0, "read", "read(m8)"},
        {0, kWrongChip2313, "check-result(failed)"}}},
      {"production hands-free: a check between runs prepares no serial, books nothing and starts no watch",
       "m8",
       true,
       true,
       {{0, "serial", "next 1000"},
        {0, "erase", "erase(m8)"},
        {0, "ok", "check-result(ok)"},
        {0, "idle?", "idle"},
        {0, "serial", "next 1000"},
        {0, "click", "prepare(m8) write(m8 #1000)"},
        {0, "ok", "book(succeeded) result(ok) watching wait-removal(ok) poll(m8)"},
        {0, "read", ""},
        {0, "identify", ""}}},
      {"a close stops a read at once; an erase asks first",
       "m8",
       false,
       false,
       {{0, "read", "read(m8)"}, {0, "close", "stop"}, {0, "stopped", "end"}}},
      {"an erase is not stopped without a question",
       "m8",
       false,
       false,
       {{0, "erase", "erase(m8)"}, {0, "close", "ask-stop"}, {0, "stop-no", ""}, {0, "ok", "check-result(ok)"}}},
      {"a logoff is refused during an erase, allowed during a verify, and stops it",
       "m8",
       false,
       false,
       {{0, "erase", "erase(m8)"},
        {0, "query-end", "refused"},
        {0, "ok", "check-result(ok)"},
        {0, "verify", "verify(m8)"},
        {0, "query-end", "allowed"},
        {0, "end-session", "save stop"},
        {0, "stopped", "end"}}},
  };
  for (const Case& c : cases) Play(c);
}

TEST(OperatorLineTest, BusyAndWatchingFollowThePhase) {
  const Case c{"", "m8", true, true, {}};
  Line line(c);
  EXPECT_FALSE(line.Get().Busy());
  using Awake = line::OperatorLine::Awake;
  EXPECT_EQ(line.Get().KeepAwake(), Awake::Nothing);
  line.Give("click");
  EXPECT_TRUE(line.Get().Busy());
  EXPECT_FALSE(line.Get().Watching());
  EXPECT_EQ(line.Get().KeepAwake(), Awake::System);
  line.Give("ok");
  EXPECT_TRUE(line.Get().Busy());
  EXPECT_TRUE(line.Get().Watching());
  EXPECT_EQ(line.Get().KeepAwake(), Awake::SystemAndDisplay);
  line.Give("poll-chip");
  EXPECT_TRUE(line.Get().Watching());
  EXPECT_TRUE(line.Get().NextTimer().has_value());
  EXPECT_EQ(line.Get().KeepAwake(), Awake::SystemAndDisplay);
  line.Give("click");
  EXPECT_FALSE(line.Get().Busy());
  EXPECT_FALSE(line.Get().NextTimer().has_value());
  EXPECT_EQ(line.Get().KeepAwake(), Awake::Nothing);
}

}  // namespace
