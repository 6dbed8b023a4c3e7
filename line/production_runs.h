// Production mode's decisions around each write: what a run may write (the
// files hashed, the serial laid into the EEPROM image, fuses and lock checked
// against the part), the serial book kept in its journal, the counts, the
// sounds and the log with the lines that wait for it. Everything outside
// (config.ini, the journal, the log, the clock, the sound card, the texts) is
// reached through ProductionWorld, so that the rules are tested as they run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuses/production_fuses.h"
#include "line/operator_line.h"
#include "production/pending_lines.h"
#include "production/production_log.h"
#include "production/production_settings.h"
#include "production/serial_journal.h"

namespace line {

class ProductionWorld {
 public:
  // config.ini's [Production] keys as they read now.
  virtual production::ProductionSettingsRead ReadSettings() = 0;
  // One writing of config.ini for these keys; `flush`: on the disk too. False when it failed.
  virtual bool WriteSettings(const std::vector<production::SettingValue>& values, bool flush) = 0;

  // The serial journal, opened once and held without sharing while the program runs.
  struct Journal {
    // Missing: there is none, and none was to be made.
    enum class Access { Open, Held, Unwritable, Missing } access = Access::Missing;
    std::string text;    // Open: all of it
    std::string holder;  // Held: who holds it, as it can be told
  };
  // `create`: a new one where there is none.
  virtual Journal OpenJournal(bool create) = 0;
  // Appends and puts it on the disk; false when that failed.
  virtual bool AppendJournal(std::string_view lines) = 0;
  // The PC and folder the program runs in now.
  virtual production::BenchIdentity Bench() = 0;

  // 写芯片记录.csv, whole ("" when there is none): for the serials it names.
  virtual std::string ReadLog() = 0;
  // The end of the log, for lines written before a crash could say so.
  virtual std::string ReadLogEnd() = 0;
  // Writes what it can of `lines` into the log.
  virtual void WriteLog(production::PendingLines& lines) = 0;
  // The file of lines that wait for the log, replaced whole; "" removes it. False when it failed.
  virtual std::string ReadWaiting() = 0;
  virtual bool KeepWaiting(std::string_view lines) = 0;

  // The SHA-256 of a file as it reads now, in hex; "" for none or one that cannot be read.
  virtual std::string HashOf(const std::string& file) = 0;
  // The EEPROM file's bytes, or the message why not (`refusal`).
  virtual std::optional<std::string> ReadEepromFile(const std::string& file, std::string& refusal) = 0;
  // The image with the serial, where the command names it; the message why not, or "".
  virtual std::string WriteSerialImage(const std::string& hex) = 0;
  // The same for a run on one of several USBasps: each has an image of its
  // own, as their runs overlap.
  virtual std::string WriteSerialImageFor(const std::string& hex, const std::string& usbasp) = 0;
  // avrdude's parts as avrdude.conf beside the program gives them; may be null.
  virtual const programmer::AvrdudeConf* Parts() = 0;
  // A name in the program's code page, in UTF-8 for the log.
  virtual std::string Utf8Of(const std::string& text) = 0;
  // Local time with its offset: "2026-12-16T14:03:22+08:00".
  virtual std::string LocalTime() = 0;
  // A text of the string table with its %s filled in.
  virtual std::string Text(unsigned id, const std::vector<std::string>& args = {}) = 0;
  enum class Sound { Success, Failure, Alarm };
  virtual void Play(Sound sound) = 0;

 protected:
  ~ProductionWorld() = default;
};

// What 量产设置 shows of the book and may change in it.
struct BookView {
  ProductionWorld::Journal::Access access = ProductionWorld::Journal::Access::Missing;
  std::string holder;
  std::optional<std::uint64_t> next;         // the serial the next chip gets; none: not known
  std::optional<std::uint64_t> highestUsed;  // in the journal or the log
  std::optional<std::uint64_t> inFlight;     // the serial of the run under way
  bool nextUnreadable = false;               // config.ini's SerialNext is missing or cannot be read
  bool otherBench = false;                   // the journal was written on another PC or in another folder
  std::optional<production::BenchIdentity> journalBench;
  std::vector<production::UsedRange> ranges;
};

class ProductionRuns final : public ProductionBook {
 public:
  explicit ProductionRuns(ProductionWorld& world);

  // At start-up: the settings, the journal (a run that never ended spends its
  // serial), the lines that waited for the log.
  void Load();
  // A hand edit of config.ini, or 量产设置's OK.
  void Reload();

  bool Enabled() const override { return settings_.enabled; }
  bool HandsFree() const override { return settings_.autoNext; }
  bool WritesSerial() const { return settings_.enabled && settings_.serialEnabled; }
  const production::ProductionSettings& Settings() const { return settings_; }
  // The -U words after the program and EEPROM: fuses with WriteFuses=1, then the lock.
  std::string FuseOperations() const;

  Preparation Prepare(const WriteRequest& request) override;
  std::string Finish(const RunBooking& booking) override;
  void PassOver(const WriteRequest& request) override;
  void SoundAlarm() override;
  void Withdraw(const WriteRequest& request) override;

  void FlushPendingLog();
  std::size_t PendingLogLines() const { return pending_.size(); }

  BookView Book() const;
  // 量产设置 gives this bench the next serial: below what was used (the
  // operator saw the range and confirmed), or a range of its own on another
  // bench. False when the journal could not be written.
  bool SetStart(std::uint64_t next);

 private:
  // A run between Prepare and Finish: its line waits as 未知 until its end replaces it.
  struct Flying {
    production::LogEntry entry;
    std::string line;
    std::string programFile;
  };
  bool PrepareFuses(const WriteRequest& request, Preparation& preparation, production::LogEntry& run);
  bool PrepareSerial(const WriteRequest& request, Preparation& preparation, production::LogEntry& run);
  // A serial that config.ini still marks in flight, left by an older Burnlark: spent and logged.
  void SpendLegacyMark();
  // Opened at start-up where there is one, and made once serials are on; a
  // journal another Burnlark held is tried again before each run.
  void OpenJournal();
  std::optional<std::string> JournalRefusal() const;
  production::NextSerial Next() const;
  bool Journal(production::JournalKind kind, std::uint64_t serial);
  bool KeepWaitingLines();
  void AppendLog(const production::LogEntry& entry);
  void PlayResultSound(bool succeeded);
  std::string KeyRefusal(const production::SettingError& error);

  ProductionWorld& world_;
  production::ProductionSettings settings_;
  std::optional<production::SettingError> serialError_;
  std::optional<production::SettingError> fuseError_;
  std::optional<std::uint64_t> asked_;  // SerialNext, when it can be read
  ProductionWorld::Journal::Access journalAccess_ = ProductionWorld::Journal::Access::Missing;
  std::string journalHolder_;
  production::JournalState journal_;
  std::optional<std::uint64_t> logHighest_;
  production::PendingLines pending_;
  // The runs under way, by the USBasp each writes with ("" for the only one).
  std::map<std::string, Flying> flying_;
};

// A text of the string table with its %s filled in.
using TextOf = std::function<std::string(unsigned id, const std::vector<std::string>& args)>;
// Why production will not write these fuse values into every chip; empty when it will.
std::string ProductionFuseProblemText(const TextOf& text, const fuses::ProductionFuseCheck& check,
                                      const std::string& part);

}  // namespace line
