// The Windows half of production mode: config.ini's [Production] keys, the
// serial journal held beside the program while it runs, the serial image a
// run writes in place of the EEPROM file, the sounds and the log
// 写芯片记录.csv with the lines that wait for it. What production decides is
// line::ProductionRuns; this is its outside world. The main dialog owns one
// and the line calls it around each run; this has no window of its own.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/avrdude_conf_beside.h"
#include "fuses/production_fuses.h"
#include "line/operator_line.h"
#include "line/production_runs.h"
#include "production/result_sounds.h"
#include "programmer/fix_offer.h"
#include "winfw/handle.h"

// Why production will not write these fuse values into every chip; empty when it will.
std::string ProductionFuseProblemText(const fuses::ProductionFuseCheck& check, const std::string& part);
// Why a fuse dialog run or a production run refuses the entry's -F or -V; empty for EntryOverride::None.
std::string EntryOverrideText(programmer::EntryOverride found);

class ProductionLine final : public line::ProductionBook, private line::ProductionWorld {
 public:
  // `programFolder` holds 写芯片记录.csv and the serial journal; `iniPath` is config.ini. Both in the ANSI code page.
  ProductionLine(std::string programFolder, std::string iniPath);
  ~ProductionLine();  // stops a sound that still plays, lets the journal go
  ProductionLine(const ProductionLine&) = delete;
  ProductionLine& operator=(const ProductionLine&) = delete;

  // At start-up: the settings, the journal, the lines that waited for the log.
  void Load() { runs_.Load(); }
  // After the settings dialog's OK.
  void Reload() { runs_.Reload(); }

  bool Enabled() const override { return runs_.Enabled(); }
  bool HandsFree() const override { return runs_.HandsFree(); }
  bool WritesSerial() const { return runs_.WritesSerial(); }
  const production::ProductionSettings& Settings() const { return runs_.Settings(); }
  line::ProductionRuns& Runs() { return runs_; }

  // The file the command names for EEPROM while serials are written, for the
  // preview before a click; empty when serials are off.
  std::string SerialImagePath() const { return WritesSerial() ? serialImagePath_ : std::string(); }
  // The same for a run on one of several USBasps ("" is the only one).
  std::string SerialImagePathFor(const std::string& usbasp);
  std::string FuseOperations() const { return runs_.FuseOperations(); }

  Preparation Prepare(const line::WriteRequest& request) override { return runs_.Prepare(request); }
  std::string Finish(const line::RunBooking& booking) override { return runs_.Finish(booking); }
  void PassOver(const line::WriteRequest& request) override { runs_.PassOver(request); }
  void SoundAlarm() override { runs_.SoundAlarm(); }
  void Withdraw(const line::WriteRequest& request) override { runs_.Withdraw(request); }

  void FlushPendingLog() { runs_.FlushPendingLog(); }
  std::size_t PendingLogLines() const { return runs_.PendingLogLines(); }

  // For the status line: "成功 37 · 失败 2", " · 下一个 1000" with serials on, and
  // a note when log lines wait for the file.
  // `compact` after a result or the watch's word: "成37 败2 №1037", so that
  // the line still fits in the bold font that reads from across the bench.
  std::string StatusSuffix(bool compact = false) const;

 private:
  // line::ProductionWorld
  production::ProductionSettingsRead ReadSettings() override;
  bool WriteSettings(const std::vector<production::SettingValue>& values, bool flush) override;
  Journal OpenJournal(bool create) override;
  bool AppendJournal(std::string_view lines) override;
  production::BenchIdentity Bench() override;
  std::string ReadLog() override;
  std::string ReadLogEnd() override;
  void WriteLog(production::PendingLines& lines) override;
  std::string ReadWaiting() override;
  bool KeepWaiting(std::string_view lines) override;
  std::string HashOf(const std::string& file) override;
  std::optional<std::string> ReadEepromFile(const std::string& file, std::string& refusal) override;
  std::string WriteSerialImage(const std::string& hex) override;
  std::string WriteSerialImageFor(const std::string& hex, const std::string& usbasp) override;
  const programmer::AvrdudeConf* Parts() override { return conf_.Parts(); }
  std::string Utf8Of(const std::string& text) override;
  std::string LocalTime() override;
  std::string Text(unsigned id, const std::vector<std::string>& args) override;
  void Play(Sound sound) override;

  std::string iniPath_;
  std::wstring programFolder_;
  std::wstring logPath_;
  std::wstring waitingPath_;  // the lines that wait for the log, kept on disk
  std::wstring journalPath_;
  std::wstring holderPath_;        // who holds the journal, for another Burnlark to tell
  winfw::Handle journal_;          // held without sharing while the program runs
  AvrdudeConfBesideProgram conf_;  // for the size of each part's EEPROM
  std::string serialImagePath_;
  std::string serialImageFolder_;
  std::vector<std::string> imageUsbasps_;  // a line's image is numbered by its place here, from 1
  // PlaySound reads a memory sound while it plays: these live as long as this object.
  std::string successWave_, failureWave_, alarmWave_;
  line::ProductionRuns runs_;
};
