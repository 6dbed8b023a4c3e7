// The Windows half of production mode: config.ini's [Production] keys, the
// serial image a run writes in place of the EEPROM file, the book-keeping
// that keeps a serial out of two chips, the counts, the sounds and the log
// 写芯片记录.csv beside the program. The main dialog owns one and calls it
// around each run; this has no window of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/avrdude_conf_beside.h"
#include "fuses/production_fuses.h"
#include "line/operator_line.h"
#include "production/pending_lines.h"
#include "production/production_log.h"
#include "production/production_settings.h"
#include "production/result_sounds.h"
#include "programmer/fix_offer.h"
#include "programmer/known_failures.h"

// Why production will not write these fuse values into every chip; empty when it will.
std::string ProductionFuseProblemText(const fuses::ProductionFuseCheck& check, const std::string& part);
// Why a fuse dialog run, or a production run that writes fuses or the lock,
// refuses the entry's -F or -V; empty for EntryOverride::None.
std::string EntryOverrideText(programmer::EntryOverride found);

class ProductionLine final : public line::ProductionBook {
 public:
  // `programFolder` holds 写芯片记录.csv; `iniPath` is config.ini. Both in the ANSI code page.
  ProductionLine(std::string programFolder, std::string iniPath);
  ~ProductionLine();  // stops a sound that still plays
  ProductionLine(const ProductionLine&) = delete;
  ProductionLine& operator=(const ProductionLine&) = delete;

  // At start-up: reads the settings, and a serial left in flight by a run
  // that never ended is skipped in config.ini and logged as 未知.
  void Load();
  // After the settings dialog's OK.
  void Reload();

  bool Enabled() const override { return settings_.enabled; }
  bool HandsFree() const override { return settings_.autoNext; }
  // Serials are written only while production mode is on.
  bool WritesSerial() const { return settings_.enabled && settings_.serialEnabled; }
  const production::ProductionSettings& Settings() const { return settings_; }

  // The file the command names for EEPROM while serials are written, for the
  // preview before a click; empty when serials are off.
  std::string SerialImagePath() const { return WritesSerial() ? serialImagePath_ : std::string(); }
  // The -U words after the program and EEPROM: the fuses with WriteFuses=1,
  // then the lock with LockAfter=1; empty outside production mode.
  std::string FuseOperations() const;

  // Before a write, with production mode on: hashes the files as they are
  // now, and with serials on reads the EEPROM file (if any), lays the serial
  // over it, writes the image and marks the serial in flight in config.ini.
  // Names as the command gives them, relative to the current folder; the
  // refusal in the ANSI code page.
  Preparation Prepare(const line::WriteRequest& request) override;
  // After a write that Prepare let start, however it ended: books the
  // serial, counts, plays the sound and appends the log line. The message
  // when the serial's booking could not be written.
  std::string Finish(const line::RunBooking& booking) override;
  // Hands-free: a chip of another part was found in the socket and not
  // written. It is logged as 型号不对 and counted neither way; no serial is
  // used up. The failure sound asks for the operator's eyes.
  void PassOver(const line::WriteRequest& request) override;
  // With Sound=1: the alarm, a sound of its own.
  void SoundAlarm() override;

  // Appends what waits for a log that was locked; at start-up, on exit, and
  // whenever a line is added. What still waits is kept in a file beside the log.
  void FlushPendingLog();
  std::size_t PendingLogLines() const { return pending_.size(); }

  // For the status line: "成功 37 · 失败 2", " · 下一个 1000" with serials on, and
  // a note when log lines wait for the file.
  // `compact` after a result or the watch's word: "成37 败2 №1037", so that
  // the line still fits in the bold font that reads from across the bench.
  std::string StatusSuffix(bool compact = false) const;

 private:
  std::string ReadKey(const char* key) const;
  // False when a value could not be written; `flush`: on the disk too.
  bool WriteValues(const std::vector<production::SettingValue>& values, bool flush = false) const;
  // A serial left in flight (a run that never ended, or whose booking could
  // not be written) is skipped in config.ini and logged as 未知. False when
  // config.ini could not be written.
  bool SkipSerialLeftInFlight();
  void AppendLog(const production::LogEntry& entry);
  // Fills the preparation's serial part; false when the run must not start.
  bool PrepareSerial(const line::WriteRequest& request, Preparation& preparation);
  // Refuses fuse values that could end ISP programming and a lock without a program verified first.
  bool PrepareFuses(const line::WriteRequest& request, Preparation& preparation);
  void KeepWaitingLines();
  void PlayResultSound(bool succeeded);
  void Play(std::string& wave, const std::vector<production::Tone>& tones);

  std::string iniPath_;
  std::wstring logPath_;
  std::wstring waitingPath_;       // the lines that wait for the log, kept on disk
  std::string programFile_;        // the run's, hashed again after it
  AvrdudeConfBesideProgram conf_;  // for the size of each part's EEPROM
  std::string serialImagePath_;
  production::ProductionSettings settings_;
  std::optional<production::SettingError> serialError_;
  std::optional<production::SettingError> bookError_;
  std::optional<production::SettingError> fuseError_;
  production::PendingLines pending_;
  // The run between PrepareRun and FinishRun.
  production::LogEntry run_;
  bool runPrepared_ = false;
  // PlaySound reads a memory sound while it plays: these live as long as this object.
  std::string successWave_, failureWave_, alarmWave_;
};
