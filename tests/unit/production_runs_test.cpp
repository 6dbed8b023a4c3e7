// Production's decisions as they run, over a world in memory that outlives
// each "program": a restart is a new ProductionRuns on the same files.
#include "line/production_runs.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>

#include "production/serial_journal.h"
#include "resources/resource.h"
#include "tests/unit/fake_production_world.h"

namespace {

using production::RunResult;
using testing_world::FakeProductionWorld;

const line::WriteRequest kRequest{"m8", "blink.hex", "", 2};

line::RunBooking Booked(RunResult result) {
  line::RunBooking booking;
  booking.result = result;
  return booking;
}

// One program's life on the world's files.
struct Program {
  explicit Program(FakeProductionWorld& world) : runs(world) { runs.Load(); }
  // A whole run: the serial it wrote, or none when it was refused.
  std::optional<std::uint64_t> Run(RunResult result, std::string* refusal = nullptr) {
    const line::ProductionBook::Preparation prepared = runs.Prepare(kRequest);
    if (refusal) *refusal = prepared.refusal;
    if (!prepared.refusal.empty()) return std::nullopt;
    runs.Finish(Booked(result));
    return prepared.serial;
  }
  line::ProductionRuns runs;
};

std::uint64_t LogLinesWith(const std::string& log, const std::string& text) {
  std::uint64_t n = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

TEST(ProductionRunsTest, ConfigIniAndJournalInEveryPairing) {
  struct Case {
    const char* what;
    const char* serialNext;  // config.ini's SerialNext at the restart; nullptr: as the book left it
    std::uint64_t expected;
    bool notice;
    bool refused;  // the key is named until the user mends it
  };
  const Case cases[] = {
      {"they agree", nullptr, 1003, false, false},
      {"config.ini lower: an old copy saved from Notepad", "1000", 1003, true, false},
      {"config.ini higher: raised by hand", "5000", 5000, false, false},
      {"config.ini unreadable: shown from the journal, never as 0", "10x0", 1003, false, true},
      {"config.ini without the key (deleted to reset)", "", 1003, false, false},
  };
  for (const Case& c : cases) {
    FakeProductionWorld world;
    world.SerialsOn();
    {
      Program first(world);
      for (int i = 0; i < 3; ++i) first.Run(RunResult::Succeeded);
    }
    EXPECT_EQ(world.config["SerialNext"], "1003") << c.what;
    if (c.serialNext) world.config["SerialNext"] = c.serialNext;
    Program again(world);
    EXPECT_EQ(again.runs.Book().next, c.expected) << c.what;
    const line::ProductionBook::Preparation prepared = again.runs.Prepare(kRequest);
    if (c.refused) {
      EXPECT_EQ(prepared.refusal, std::to_string(IDS_PROD_KEY_MALFORMED) + "(SerialNext|10x0)") << c.what;
      continue;
    }
    EXPECT_EQ(prepared.refusal, "") << c.what;
    EXPECT_EQ(prepared.serial, c.expected) << c.what;
    EXPECT_EQ(!prepared.notice.empty(), c.notice) << c.what << ": " << prepared.notice;
  }
}

TEST(ProductionRunsTest, AJournalTornAtEveryByteOfItsLastRecordSpendsTheSerialInFlight) {
  FakeProductionWorld base;
  base.SerialsOn();
  {
    Program first(base);
    first.Run(RunResult::Succeeded);  // 1000
    first.runs.Prepare(kRequest);     // 1001 marked, then the program dies
  }
  const std::size_t lastStart = base.journal.rfind("mark");
  ASSERT_NE(lastStart, std::string::npos);
  for (std::size_t cut = lastStart; cut <= base.journal.size(); ++cut) {
    FakeProductionWorld world = base;
    world.journal.resize(cut);
    Program again(world);
    // Torn or whole, the mark of 1001 may have reached a chip: never again.
    EXPECT_EQ(again.runs.Book().next, 1002u) << "cut at " << cut;
    EXPECT_EQ(again.Run(RunResult::Succeeded), 1002u) << "cut at " << cut;
  }
}

TEST(ProductionRunsTest, AJournalMissingWithALogPresentStartsAboveTheLog) {
  FakeProductionWorld world;
  world.SerialsOn();
  {
    Program first(world);
    for (int i = 0; i < 5; ++i) first.Run(RunResult::Succeeded);
  }
  world.journal.clear();
  world.journalExists = false;
  world.config["SerialNext"] = "1000";
  Program again(world);
  EXPECT_EQ(again.Run(RunResult::Succeeded), 1005u);
}

TEST(ProductionRunsTest, ASerialIsSpentUnlessTheRunSurelyWroteNothing) {
  struct Case {
    RunResult result;
    std::uint64_t next;
  };
  // The booking says what the run may have done; the book only keeps what it is told is unwritten.
  const Case cases[] = {{RunResult::Succeeded, 1001},
                        {RunResult::Unknown, 1001},
                        {RunResult::Failed, 1000},
                        {RunResult::NotWritten, 1000}};
  for (const Case& c : cases) {
    FakeProductionWorld world;
    world.SerialsOn();
    Program program(world);
    EXPECT_EQ(program.Run(c.result), 1000u);
    EXPECT_EQ(program.runs.Book().next, c.next) << static_cast<int>(c.result);
    // And so it stays after a restart.
    Program again(world);
    EXPECT_EQ(again.runs.Book().next, c.next) << static_cast<int>(c.result);
  }
}

TEST(ProductionRunsTest, ACopiedFolderRefusesSerialsUntilItsBenchGetsARange) {
  FakeProductionWorld world;
  world.SerialsOn();
  {
    Program first(world);
    for (int i = 0; i < 3; ++i) first.Run(RunResult::Succeeded);
  }
  world.bench = {"BENCH-2", 0x9999, "D:\\copy"};
  Program copy(world);
  EXPECT_TRUE(copy.runs.Book().otherBench);
  std::string refusal;
  EXPECT_FALSE(copy.Run(RunResult::Succeeded, &refusal));
  EXPECT_EQ(refusal.rfind(std::to_string(IDS_PROD_OTHER_BENCH) + "(BENCH-1|C:\\line|BENCH-2|D:\\copy|", 0), 0u)
      << refusal;
  EXPECT_NE(refusal.find("1000|1002"), std::string::npos) << "the range used is shown: " << refusal;

  ASSERT_TRUE(copy.runs.SetStart(30000));
  EXPECT_EQ(copy.Run(RunResult::Succeeded), 30000u);
  Program later(world);
  EXPECT_EQ(later.Run(RunResult::Succeeded), 30001u);
}

TEST(ProductionRunsTest, AJournalHeldByAnotherBurnlarkWritesNoSerial) {
  FakeProductionWorld world;
  world.SerialsOn();
  world.journalHeld = true;
  Program second(world);
  std::string refusal;
  EXPECT_FALSE(second.Run(RunResult::Succeeded, &refusal));
  EXPECT_EQ(refusal, std::to_string(IDS_PROD_BOOK_HELD) + "(BENCH-1 pid 7)");
  EXPECT_EQ(world.journal, "");
  // Serials off, it writes as before.
  world.config["SerialEnabled"] = "0";
  EXPECT_TRUE(second.runs.Prepare(kRequest).refusal.empty());
}

TEST(ProductionRunsTest, EveryRunWaitsAsUnknownUntilItsEndReplacesIt) {
  for (const bool serials : {false, true}) {
    FakeProductionWorld world;
    world.SerialsOn();
    world.config["SerialEnabled"] = serials ? "1" : "0";
    {
      Program first(world);
      first.Run(RunResult::Succeeded);
      EXPECT_EQ(world.waiting, "");
      first.runs.Prepare(kRequest);
      EXPECT_EQ(LogLinesWith(world.waiting, "未知"), 1u);
      // The program dies mid-run.
    }
    Program again(world);
    EXPECT_EQ(LogLinesWith(world.log, ",成功,"), 1u) << serials;
    EXPECT_EQ(LogLinesWith(world.log, ",未知,"), 1u) << serials;
    EXPECT_EQ(world.waiting, "");
  }
  // A waiting file that cannot be written stops the run, and a serial it marked is free again.
  FakeProductionWorld world;
  world.SerialsOn();
  world.waitingFails = true;
  Program program(world);
  std::string refusal;
  EXPECT_FALSE(program.Run(RunResult::Succeeded, &refusal));
  EXPECT_EQ(refusal, std::to_string(IDS_PROD_LINE_NOT_KEPT));
  EXPECT_EQ(program.runs.Book().next, 1000u);
}

struct Crash {};

// Writes through the world `files`, counting its changes: at change `at` the program dies.
struct Dying : FakeProductionWorld {
  FakeProductionWorld* files = nullptr;
  int* changes = nullptr;
  int at = 0;
  void Tick() {
    if ((*changes)++ == at) throw Crash{};
  }
  bool AppendJournal(std::string_view lines) override {
    Tick();
    files->journal += lines;
    return true;
  }
  bool KeepWaiting(std::string_view lines) override {
    Tick();
    files->waiting = std::string(lines);
    return true;
  }
  void WriteLog(production::PendingLines& lines) override {
    Tick();
    files->WriteLog(lines);
  }
  bool WriteSettings(const std::vector<production::SettingValue>& values, bool flush) override {
    Tick();
    return files->WriteSettings(values, flush);
  }
  std::string WriteSerialImage(const std::string& hex) override {
    Tick();
    return files->WriteSerialImage(hex);
  }
  std::string WriteSerialImageFor(const std::string& hex, const std::string& usbasp) override {
    Tick();
    return files->WriteSerialImageFor(hex, usbasp);
  }
  Journal OpenJournal(bool create) override { return files->OpenJournal(create); }
  std::string ReadLog() override { return files->log; }
  std::string ReadLogEnd() override { return files->log; }
  std::string ReadWaiting() override { return files->waiting; }
  production::ProductionSettingsRead ReadSettings() override { return files->ReadSettings(); }
};

TEST(ProductionRunsTest, EndedAtAnyStepAndTornAnywhereNoSerialTwiceNoChipUnlogged) {
  std::mt19937 random(20261218);
  // Each change the program makes to a file, from its start through three
  // runs: the image, the mark, the waiting line, the final line, the log,
  // the journal's end, config.ini's next serial and counts.
  for (int step = 0; step < 30; ++step) {
    FakeProductionWorld files;
    files.SerialsOn();
    std::map<std::uint64_t, int> chips;  // serial: chips that hold it
    int changes = 0;
    bool crashed = false;
    Dying dying;
    dying.files = &files;
    dying.changes = &changes;
    dying.at = step;
    try {
      line::ProductionRuns runs(dying);
      runs.Load();
      for (int chip = 0; chip < 3; ++chip) {
        const auto prepared = runs.Prepare(kRequest);
        ASSERT_TRUE(prepared.refusal.empty()) << prepared.refusal;
        ++chips[*prepared.serial];  // avrdude wrote it
        runs.Finish(Booked(RunResult::Succeeded));
      }
    } catch (const Crash&) {
      crashed = true;
    }
    // The power goes as the last record is written: it is cut anywhere.
    const std::size_t lastLine = files.journal.rfind("\r\n", files.journal.size() - 3);
    if (crashed && lastLine != std::string::npos) {
      std::uniform_int_distribution<std::size_t> cut(lastLine + 2, files.journal.size());
      files.journal.resize(cut(random));
    }
    {
      Program again(files);
      for (int chip = 0; chip < 3; ++chip) ++chips[*again.Run(RunResult::Succeeded)];
    }
    for (const auto& [serial, count] : chips) {
      EXPECT_EQ(count, 1) << "step " << step << ": serial " << serial << " in " << count << " chips";
      EXPECT_GE(LogLinesWith(files.log, "," + std::to_string(serial) + ","), 1u)
          << "step " << step << ": the chip with " << serial << " is not in the log";
    }
  }
}

line::WriteRequest On(const char* usbasp) {
  line::WriteRequest request = kRequest;
  request.usbasp = usbasp;
  return request;
}

line::RunBooking BookedOn(const char* usbasp, RunResult result) {
  line::RunBooking booking = Booked(result);
  booking.usbasp = usbasp;
  return booking;
}

TEST(ProductionRunsTest, OverlappingRunsOnSeveralUsbaspsEachGetTheirOwnSerialImageAndLogLine) {
  FakeProductionWorld world;
  world.SerialsOn();
  world.eepromFile = ":00000001FF\r\n";
  Program program(world);
  const char* const usbasps[] = {"SIM0001", "SIM0002", "usb:1:4"};
  std::set<std::uint64_t> serials;
  for (const char* usbasp : usbasps) {
    const auto prepared = program.runs.Prepare(On(usbasp));
    ASSERT_EQ(prepared.refusal, "") << usbasp;
    serials.insert(*prepared.serial);
  }
  EXPECT_EQ(serials, (std::set<std::uint64_t>{1000, 1001, 1002}));
  // Each image holds its own serial (LE2 at 0x10): 1000 is E8 03, 1002 is EA 03.
  EXPECT_NE(world.images["SIM0001"].find("E803"), std::string::npos) << world.images["SIM0001"];
  EXPECT_NE(world.images["usb:1:4"].find("EA03"), std::string::npos) << world.images["usb:1:4"];
  EXPECT_EQ(LogLinesWith(world.waiting, ",1000,"), 1u);
  EXPECT_EQ(LogLinesWith(world.waiting, ",1002,"), 1u);

  // The second ends first, having written nothing: its serial is free, yet
  // the next run on it takes none below those still in flight.
  program.runs.Finish(BookedOn("SIM0002", RunResult::NotWritten));
  program.runs.Finish(BookedOn("SIM0001", RunResult::Succeeded));
  const auto again = program.runs.Prepare(On("SIM0002"));
  EXPECT_EQ(again.serial, 1003u);
  program.runs.Finish(BookedOn("SIM0002", RunResult::Succeeded));
  program.runs.Finish(BookedOn("usb:1:4", RunResult::Failed));

  // Every line names its USBasp in a last column; the waiting file is empty again.
  EXPECT_EQ(LogLinesWith(world.log, ",SIM0001\r\n"), 1u) << world.log;
  EXPECT_EQ(LogLinesWith(world.log, ",SIM0002\r\n"), 2u) << world.log;
  EXPECT_EQ(LogLinesWith(world.log, ",usb:1:4\r\n"), 1u) << world.log;
  EXPECT_EQ(world.waiting, "");
  EXPECT_EQ(world.config["Succeeded"], "2");
  EXPECT_EQ(world.config["Failed"], "1");
}

TEST(ProductionRunsTest, ThreeUsbaspsEndedAtAnyStepAndTornAnywhereNoSerialTwiceNoChipUnlogged) {
  std::mt19937 random(20261218);
  const char* const usbasps[] = {"A", "B", "C"};
  for (int step = 0; step < 45; ++step) {
    FakeProductionWorld files;
    files.SerialsOn();
    std::map<std::uint64_t, int> chips;
    int changes = 0;
    bool crashed = false;
    Dying dying;
    dying.files = &files;
    dying.changes = &changes;
    dying.at = step;
    try {
      line::ProductionRuns runs(dying);
      runs.Load();
      // Staggered: each USBasp starts before the one before it has ended.
      for (int round = 0; round < 2; ++round) {
        for (const char* usbasp : usbasps) {
          const auto prepared = runs.Prepare(On(usbasp));
          ASSERT_TRUE(prepared.refusal.empty()) << prepared.refusal;
          ++chips[*prepared.serial];
          if (usbasp != usbasps[0]) runs.Finish(BookedOn(usbasp == usbasps[1] ? "A" : "B", RunResult::Succeeded));
        }
        runs.Finish(BookedOn("C", RunResult::Succeeded));
      }
    } catch (const Crash&) {
      crashed = true;
    }
    const std::size_t lastLine = files.journal.rfind("\r\n", files.journal.size() - 3);
    if (crashed && lastLine != std::string::npos) {
      std::uniform_int_distribution<std::size_t> cut(lastLine + 2, files.journal.size());
      files.journal.resize(cut(random));
    }
    {
      Program again(files);
      for (int chip = 0; chip < 3; ++chip) ++chips[*again.Run(RunResult::Succeeded)];
    }
    for (const auto& [serial, count] : chips) {
      EXPECT_EQ(count, 1) << "step " << step << ": serial " << serial << " in " << count << " chips";
      EXPECT_GE(LogLinesWith(files.log, "," + std::to_string(serial) + ","), 1u)
          << "step " << step << ": the chip with " << serial << " is not in the log";
    }
  }
}

}  // namespace

namespace {

// A chip of another part (-F) or one never read back (-V) would be booked, counted and given a serial as if right.
TEST(ProductionRunsOverrideTest, ProductionRefusesAnEntryThatSkipsTheSignatureOrTheReadBack) {
  for (const char* entry : {"m8 -F", "m8 -V", "m8 -B 32 -qVF"}) {
    FakeProductionWorld world;
    world.SerialsOn();
    line::ProductionRuns runs(world);
    runs.Load();
    const auto prepared = runs.Prepare({entry, "blink.hex", "", 1});
    EXPECT_EQ(prepared.refusal, std::to_string(IDS_ENTRY_OVERRIDE)) << entry;
    EXPECT_FALSE(prepared.serial) << entry;
  }
}

}  // namespace
