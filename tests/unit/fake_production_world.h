// The outside world of production mode for native tests: config.ini, the
// serial journal, the log and its waiting file as strings that outlive the
// program (a "crash" drops the ProductionRuns and keeps these), the clock, the
// sounds and the texts (a text is its id and arguments: "727" or "755(a|b)").
#pragma once

#include <map>
#include <string>
#include <vector>

#include "line/production_runs.h"
#include "production/production_settings.h"

namespace testing_world {

class FakeProductionWorld : public line::ProductionWorld {
 public:
  std::map<std::string, std::string> config;
  std::string journal;
  bool journalExists = false;
  bool journalHeld = false;
  bool journalFails = false;  // appends fail: the disk is full or gone
  bool configFails = false;
  bool waitingFails = false;
  std::string log;
  std::string waiting;
  std::string eepromFile;                     // what the run's EEPROM file holds; "" for none
  std::string image;                          // the last serial image written
  std::map<std::string, std::string> images;  // the last one of each of several USBasps
  production::BenchIdentity bench{"BENCH-1", 0x1234, "C:\\line"};
  std::vector<std::string> sounds;
  int clock = 0;

  // Production on, serials at 0x10 as LE2 from 1000.
  void SerialsOn() {
    config = {{"Enabled", "1"},        {"SerialEnabled", "1"}, {"SerialAddress", "0x10"},
              {"SerialFormat", "LE2"}, {"SerialNext", "1000"}, {"SerialStep", "1"}};
  }

  production::ProductionSettingsRead ReadSettings() override {
    return production::ReadProductionSettings([this](const char* key) {
      const auto found = config.find(key);
      return found == config.end() ? std::string() : found->second;
    });
  }
  bool WriteSettings(const std::vector<production::SettingValue>& values, bool) override {
    if (configFails) return false;
    for (const auto& value : values) config[value.key] = value.value;
    return true;
  }
  Journal OpenJournal(bool create) override {
    Journal opened;
    if (journalHeld) {
      opened.access = Journal::Access::Held;
      opened.holder = "BENCH-1 pid 7";
    } else if (!journalExists && !create) {
      opened.access = Journal::Access::Missing;
    } else if (!journalExists && journalFails) {
      opened.access = Journal::Access::Unwritable;
    } else {
      journalExists = true;
      opened.access = Journal::Access::Open;
      opened.text = journal;
    }
    return opened;
  }
  bool AppendJournal(std::string_view lines) override {
    if (journalFails) return false;
    journal += lines;
    return true;
  }
  production::BenchIdentity Bench() override { return bench; }
  std::string ReadLog() override { return log; }
  std::string ReadLogEnd() override { return log; }
  void WriteLog(production::PendingLines& lines) override {
    lines.WriteTo(std::string_view(log).substr(0, production::kLogStartBytes), [this](std::string_view text) {
      log += text;
      return true;
    });
  }
  std::string ReadWaiting() override { return waiting; }
  bool KeepWaiting(std::string_view lines) override {
    if (waitingFails) return false;
    waiting = std::string(lines);
    return true;
  }
  std::string HashOf(const std::string& file) override { return file.empty() ? "" : "hash-of-" + file; }
  std::optional<std::string> ReadEepromFile(const std::string&, std::string&) override { return eepromFile; }
  std::string WriteSerialImage(const std::string& hex) override {
    image = hex;
    return "";
  }
  std::string WriteSerialImageFor(const std::string& hex, const std::string& usbasp) override {
    images[usbasp] = hex;
    return "";
  }
  const programmer::AvrdudeConf* Parts() override { return nullptr; }
  std::string Utf8Of(const std::string& text) override { return text; }
  std::string LocalTime() override { return "t" + std::to_string(++clock); }
  std::string Text(unsigned id, const std::vector<std::string>& args) override {
    std::string text = std::to_string(id);
    for (std::size_t i = 0; i < args.size(); ++i) text += (i ? "|" : "(") + args[i];
    return args.empty() ? text : text + ")";
  }
  void Play(Sound sound) override { sounds.push_back(sound == Sound::Success ? "ok" : "bad"); }
};

}  // namespace testing_world
