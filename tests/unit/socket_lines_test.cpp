// Several USBasps in one window, played on a simulated bench: three sockets,
// an operator who puts chips in and takes written ones out at odd moments,
// and the real production book over files in memory. The tool is simulated
// by its outcomes and avrdude 7.3's own transcripts.
#include "line/socket_lines.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "line/production_runs.h"
#include "programmer/known_failures.h"
#include "tests/unit/fake_production_world.h"
#include "tests/unit/transcripts.h"

namespace {

using line::LineOrders;
using line::Millis;
using line::Order;
using line::SocketRow;
using programmer::RunOutcome;

class NoFixes final : public line::FixAdvice {
 public:
  bool AsksFixes() override { return true; }
  void StopAskingFixes() override {}
  const programmer::AvrdudeConf* PartsFor(const std::vector<programmer::FailureFinding>&) override { return nullptr; }
};

RunOutcome Exited(unsigned long code, const std::string& output) {
  return ExitedAfterSaying(code, output, std::chrono::seconds(2));
}

constexpr Millis kWriteMs = 2000;
constexpr Millis kPollMs = 150;

// The bench: a socket per USBasp, each with its chip (a number, 0: empty),
// and the simulated tool's run on each.
class Bench {
 public:
  explicit Bench(std::size_t usbasps) : lines_(world_.runs, fixes_, mbcs::IsLeadByteCp936) {
    world_.files.SerialsOn();
    world_.files.config["Auto"] = "1";
    world_.files.config["Sound"] = "1";
    world_.files.eepromFile = ":00000001FF\r\n";
    world_.runs.Load();
    for (std::size_t i = 0; i < usbasps; ++i) {
      attached_.push_back({"usb:SIM000" + std::to_string(i + 1), "SIM000" + std::to_string(i + 1)});
    }
    Carry(lines_.Attached(attached_, now_));
    sockets_.assign(usbasps, Socket());
  }

  struct World {
    World() : runs(files) {}
    testing_world::FakeProductionWorld files;
    line::ProductionRuns runs;
  };

  struct Socket {
    int chip = 0;          // 0: empty
    bool plugged = true;   // the USBasp is on the bus
    bool running = false;  // a run of this USBasp goes on
    bool writing = false;
    Millis endsAt = 0;
    int heldFor = 0;  // the next runs that find the USBasp held by another program
    int started = 0;  // runs started on this USBasp
  };

  void Click() { Carry(lines_.Click({"m8", "a.hex", "b.hex", 2}, now_)); }
  void Put(std::size_t socket, int chip) { sockets_[socket].chip = chip; }
  void Hold(std::size_t socket, int runs) { sockets_[socket].heldFor = runs; }
  int HeldRuns() const { return heldRuns_; }
  std::vector<int> RunsStarted() const {
    std::vector<int> started;
    for (const Socket& s : sockets_) started.push_back(s.started);
    return started;
  }
  int Take(std::size_t socket) { return std::exchange(sockets_[socket].chip, 0); }
  int Chip(std::size_t socket) const { return sockets_[socket].chip; }
  void Unplug(std::size_t socket) {
    sockets_[socket].plugged = false;
    attached_.erase(attached_.begin() + static_cast<std::ptrdiff_t>(socket));
    Carry(lines_.Attached(attached_, now_));
  }

  // Advances the clock by `ms` in steps of 10, ending runs and firing timers as they fall due.
  void Run(Millis ms) {
    for (const Millis end = now_ + ms; now_ < end;) {
      now_ += 10;
      for (std::size_t i = 0; i < sockets_.size(); ++i) {
        Socket& s = sockets_[i];
        if (!s.running || now_ < s.endsAt) continue;
        s.running = false;
        if (s.heldFor > 0) {
          --s.heldFor;
          ++heldRuns_;
          Carry(lines_.RunFinished(i, Exited(1, held_), held_, now_));
          continue;
        }
        if (s.writing) {
          if (!s.plugged) {
            Carry(lines_.RunFinished(i, Exited(1, noProgrammer_), noProgrammer_, now_));
            continue;
          }
          if (s.chip == 0) {
            Carry(lines_.RunFinished(i, Exited(1, noTarget_), noTarget_, now_));
            continue;
          }
          ++written_[s.chip];
          Carry(lines_.RunFinished(i, Exited(0, "ok"), "ok", now_));
        } else {
          const std::string& said = !s.plugged ? noProgrammer_ : s.chip == 0 ? noTarget_ : std::string();
          Carry(lines_.RunFinished(i, Exited(said.empty() ? 0 : 1, said), said, now_));
        }
      }
      if (const auto due = lines_.NextTimer(); due && *due <= now_) Carry(lines_.Timer(now_));
    }
  }

  const SocketRow& Row(std::size_t socket) const { return lines_.Row(socket); }
  line::SocketLines& Lines() { return lines_; }
  const std::map<int, int>& Written() const { return written_; }
  const std::string& Log() const { return world_.files.log; }
  const std::vector<std::string>& Sounds() const { return world_.files.sounds; }
  const std::vector<std::string>& Problems() const { return problems_; }
  const std::vector<std::uint64_t>& Serials() const { return serials_; }
  bool Ended() const { return ended_; }
  Millis Now() const { return now_; }
  int AskedToStop() const { return askedToStop_; }

  void Carry(const std::vector<LineOrders>& all) {
    for (const LineOrders& lo : all) {
      for (const Order& order : lo.orders) {
        if (lo.line == line::kWindow) {
          if (order.kind == Order::Kind::EndProgram) ended_ = true;
          if (order.kind == Order::Kind::AskToStop) ++askedToStop_;
          continue;
        }
        Socket& s = sockets_.at(lo.line);
        switch (order.kind) {
          case Order::Kind::StartWrite:
          case Order::Kind::StartPoll:
            if (s.running) problems_.push_back("two runs at once on USBasp " + std::to_string(lo.line + 1));
            if (order.kind == Order::Kind::StartWrite) {
              if (order.request->usbasp != lines_.UsbaspOf(lo.line).name)
                problems_.push_back("request names another USBasp");
              if (order.serial) serials_.push_back(*order.serial);
            }
            s.running = true;
            ++s.started;
            s.writing = order.kind == Order::Kind::StartWrite;
            s.endsAt = now_ + (s.writing ? kWriteMs : kPollMs);
            break;
          case Order::Kind::StopRun:
            if (s.running) {
              s.running = false;
              RunOutcome stopped;
              stopped.ending = RunOutcome::Ending::Stopped;
              Carry(lines_.RunFinished(lo.line, stopped, "", now_));
            }
            break;
          case Order::Kind::AskFix:
          case Order::Kind::ShowRefusal:
            problems_.push_back("line " + std::to_string(lo.line + 1) + ": " + order.text);
            break;
          default:
            break;
        }
      }
    }
  }

 private:
  World world_;
  NoFixes fixes_;
  line::SocketLines lines_;
  std::vector<line::Usbasp> attached_;
  std::vector<Socket> sockets_;
  Millis now_ = 0;
  std::map<int, int> written_;  // chip: times written
  std::vector<std::uint64_t> serials_;
  std::vector<std::string> problems_;
  bool ended_ = false;
  int askedToStop_ = 0;
  int heldRuns_ = 0;
  const std::string noTarget_ = ReadTranscript("avrdude7.3-no-target.txt");
  const std::string held_ = ReadTranscript("avrdude7.3-device-busy-win.txt");
  const std::string noProgrammer_ = ReadTranscript("avrdude7.3-no-programmer.txt");
};

TEST(SocketLinesTest, ThirtyChipsInThreeSocketsInStaggeredOrderGetThirtySerialsAndAreWrittenOnce) {
  Bench bench(3);
  bench.Run(500);
  bench.Click();
  // The operator serves the sockets in turn, a little late for each: a
  // written chip is swapped for the next one, in an order that is not 1 2 3.
  int next = 1;
  const std::size_t order[] = {1, 0, 2, 2, 0, 1};
  for (int round = 0; next <= 30 && round < 200; ++round) {
    bench.Run(300);
    for (const std::size_t socket : order) {
      if (next > 30) break;
      // A chip comes out once its row says it is written.
      if (bench.Chip(socket) != 0 && bench.Row(socket).state != SocketRow::State::Succeeded) continue;
      bench.Take(socket);
      // The next chip goes in once the row asks for it, as the operator reads it.
      for (int wait = 0; wait < 30 && bench.Row(socket).state != SocketRow::State::WaitingForChip; ++wait) {
        bench.Run(100);
      }
      bench.Put(socket, next++);
      bench.Run(170);
    }
  }
  bench.Run(8000);
  EXPECT_EQ(bench.Problems(), std::vector<std::string>());
  ASSERT_EQ(bench.Written().size(), 30u);
  for (const auto& [chip, times] : bench.Written()) EXPECT_EQ(times, 1) << "chip " << chip;
  EXPECT_EQ(std::set<std::uint64_t>(bench.Serials().begin(), bench.Serials().end()).size(), 30u);
  int logged = 0;
  for (int i = 1; i <= 3; ++i) {
    const std::string name = "SIM000" + std::to_string(i);
    std::size_t lines = 0;
    for (std::size_t at = bench.Log().find("," + name + "\r\n"); at != std::string::npos;
         at = bench.Log().find("," + name + "\r\n", at + 1)) {
      ++lines;
    }
    EXPECT_GT(lines, 0u) << name;
    EXPECT_EQ(static_cast<int>(lines), bench.Row(i - 1).succeeded) << name;
    logged += static_cast<int>(lines);
  }
  EXPECT_EQ(logged, 30);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(bench.Row(i).failed, 0) << i;

  // 停止 reaches every line; Escape then ends the program.
  bench.Click();
  bench.Run(1000);
  EXPECT_FALSE(bench.Lines().Busy());
  bench.Carry(bench.Lines().Cancel(bench.Now()));
  EXPECT_TRUE(bench.Ended());
}

TEST(SocketLinesTest, AUsbaspPulledMidWriteStopsOnlyItsLineWithTheAlarm) {
  Bench bench(3);
  bench.Click();
  bench.Put(0, 1);
  bench.Put(1, 2);
  bench.Put(2, 3);
  bench.Run(1500);  // all three write
  ASSERT_EQ(bench.Row(1).state, SocketRow::State::Writing);
  bench.Unplug(1);
  ASSERT_FALSE(bench.Sounds().empty());
  EXPECT_EQ(bench.Sounds().back(), "bad");  // the alarm
  bench.Run(3000);
  EXPECT_EQ(bench.Row(1).state, SocketRow::State::Unplugged);
  EXPECT_TRUE(bench.Row(1).wantsOperator);
  EXPECT_EQ(bench.Row(1).failed, 1);
  EXPECT_EQ(bench.Row(0).state, SocketRow::State::Succeeded);
  EXPECT_EQ(bench.Row(2).state, SocketRow::State::Succeeded);
  // The others go on with their next chips.
  bench.Take(0);
  bench.Run(1200);
  bench.Put(0, 4);
  bench.Run(3500);
  EXPECT_EQ(bench.Written().count(4), 1u);
  EXPECT_EQ(bench.Row(1).state, SocketRow::State::Unplugged);
  EXPECT_EQ(bench.Problems(), std::vector<std::string>());
}

TEST(SocketLinesTest, AUsbaspHeldForAMomentIsTriedAgainWithoutABookingOrAnAlarm) {
  Bench bench(2);
  bench.Click();
  bench.Put(0, 1);
  bench.Run(800);  // two polls: the chip is there, the write starts
  ASSERT_EQ(bench.Row(0).state, SocketRow::State::Writing);
  // The write and the next try find it held; the third writes.
  bench.Hold(0, 2);
  bench.Run(9000);
  EXPECT_EQ(bench.HeldRuns(), 2);
  ASSERT_EQ(bench.Written().count(1), 1u);
  EXPECT_EQ(bench.Written().at(1), 1);
  EXPECT_EQ(bench.Row(0).state, SocketRow::State::Succeeded);
  EXPECT_EQ(bench.Row(0).failed, 0);
  EXPECT_EQ(bench.Row(0).serial, 1000u);  // the serial of the tries not made is the one written
  EXPECT_EQ(bench.Log().find("usbasp-busy"), std::string::npos) << bench.Log();
  EXPECT_TRUE(bench.Sounds().empty() || bench.Sounds().back() == "ok");
  // A poll that finds it held neither stops the line nor sounds the alarm.
  bench.Hold(1, 3);
  bench.Run(3000);
  EXPECT_EQ(bench.Row(1).state, SocketRow::State::WaitingForChip);
  EXPECT_FALSE(bench.Row(1).wantsOperator);
  EXPECT_EQ(bench.Problems(), std::vector<std::string>());
}

TEST(SocketLinesTest, IdentifyingARowLeavesOnlyItsUsbaspPollingForAWhile) {
  Bench bench(3);
  bench.Click();
  bench.Run(1000);
  bench.Lines().Identify(1, bench.Now());
  bench.Run(200);  // polls under way end
  const std::vector<int> before = bench.RunsStarted();
  bench.Run(line::SocketLines::kIdentifyMs - 400);
  const std::vector<int> during = bench.RunsStarted();
  EXPECT_EQ(during[0], before[0]);
  EXPECT_EQ(during[2], before[2]);
  EXPECT_GT(during[1], before[1] + 3);
  // Then all poll again, and a chip put in meanwhile is written.
  bench.Put(0, 1);
  bench.Run(4000);
  EXPECT_GT(bench.RunsStarted()[2], during[2]);
  EXPECT_EQ(bench.Written().count(1), 1u);
  EXPECT_EQ(bench.Problems(), std::vector<std::string>());
}

TEST(SocketLinesTest, ACloseAsksOnceForAllTheWritesAndAYesEndsEveryLine) {
  Bench bench(3);
  bench.Click();
  bench.Put(0, 1);
  bench.Put(2, 3);
  bench.Run(1500);
  EXPECT_EQ(bench.Lines().WritesUnderWay(), 2u);
  bench.Carry(bench.Lines().Close(bench.Now()));
  bench.Carry(bench.Lines().Close(bench.Now()));
  EXPECT_EQ(bench.AskedToStop(), 1);
  bench.Carry(bench.Lines().AnswerStop(false, bench.Now()));
  EXPECT_FALSE(bench.Ended());
  bench.Carry(bench.Lines().Close(bench.Now()));
  bench.Carry(bench.Lines().AnswerStop(true, bench.Now()));
  bench.Run(500);
  EXPECT_TRUE(bench.Ended());
  EXPECT_FALSE(bench.Lines().Busy());
}

}  // namespace
