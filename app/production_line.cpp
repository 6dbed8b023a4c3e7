#include "app/production_line.h"

#include <windows.h>
#include <mmsystem.h>

#include <utility>

#include "base/mbcs_text_win.h"
#include "base/number_text.h"
#include "production/intel_hex.h"
#include "production/result_sounds.h"
#include "production/serial_book.h"
#include "production/serial_number.h"
#include "production/sha256.h"
#include "resources/resource.h"
#include "settings/settings_file.h"
#include "winfw/app.h"
#include "winfw/file_bytes.h"
#include "winfw/handle.h"

namespace {

constexpr wchar_t kLogFileName[] = L"\\写芯片记录.csv";
constexpr char kSerialImageName[] = "burnlark-serial.hex";
// A 64 KB EEPROM as Intel HEX is under 200 KB; a file far larger is a wrong pick, not an image.
constexpr std::size_t kMaxEepromFileBytes = 4 * 1024 * 1024;
// The largest AVR's flash as Intel HEX is under 1 MB; a larger file is hashed as "".
constexpr std::size_t kMaxHashedFileBytes = 64 * 1024 * 1024;

std::string Utf8Of(const std::string& ansi) { return mbcs::ToUtf8(mbcs::ToWide(ansi)); }

// Writes `value` as `digits` decimal digits, zero-padded, at `at`.
char* PutDigits(char* at, unsigned value, int digits) {
  for (int i = digits - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
  return at + digits;
}

// Local time with its offset from UTC: "2026-12-16T14:03:22+08:00".
std::string LocalTimeText() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  TIME_ZONE_INFORMATION zone;
  const DWORD which = GetTimeZoneInformation(&zone);
  LONG bias = zone.Bias;
  if (which == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
  if (which == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
  // The bias is what is added to local time to give UTC.
  const unsigned offset = static_cast<unsigned>(bias > 0 ? bias : -bias);
  char text[] = "0000-00-00T00:00:00+00:00";
  PutDigits(text, t.wYear, 4);
  PutDigits(text + 5, t.wMonth, 2);
  PutDigits(text + 8, t.wDay, 2);
  PutDigits(text + 11, t.wHour, 2);
  PutDigits(text + 14, t.wMinute, 2);
  PutDigits(text + 17, t.wSecond, 2);
  text[19] = bias > 0 ? '-' : '+';
  PutDigits(text + 20, offset / 60, 2);
  PutDigits(text + 23, offset % 60, 2);
  return text;
}

// What the log keeps of the file as it reads now: the first 16 hex digits of
// its SHA-256; "" for no file or one that cannot be read.
std::string ShortHashOfFile(const std::string& name) {
  DWORD error = 0;
  const auto bytes = name.empty() ? std::nullopt : winfw::ReadWholeFile(name, kMaxHashedFileBytes, error);
  return bytes ? production::Sha256ShortHex(production::Sha256Of(*bytes)) : std::string();
}

std::string HexErrorText(const production::HexReadError& error) {
  // In the order of production::HexError.
  static constexpr UINT kReasons[] = {IDS_HEX_NOT_A_RECORD,   IDS_HEX_BAD_DIGIT,           IDS_HEX_WRONG_LENGTH,
                                      IDS_HEX_BAD_CHECKSUM,   IDS_HEX_UNKNOWN_RECORD_TYPE, IDS_HEX_BAD_RECORD,
                                      IDS_HEX_OUTSIDE_EEPROM, IDS_HEX_CONFLICTING_DATA,    IDS_HEX_AFTER_END,
                                      IDS_HEX_NO_END};
  static_assert(static_cast<int>(production::HexError::NoEnd) == 9, "kReasons follows production::HexError");
  return winfw::FormatResourceStrings(
      IDS_HEX_ERROR_AT,
      {numtext::Decimal(error.line), winfw::LoadResourceString(kReasons[static_cast<int>(error.reason)])});
}

// The user's temp folder when code page 936 can name it (avrdude takes ANSI
// names), otherwise the program's own folder.
std::string SerialImageFolder(const std::string& programFolder) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length > 0 && length <= MAX_PATH) {
    std::wstring folder(temp, length);
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    if (const auto ansi = mbcs::ToAnsiExactly(folder)) {
      if (!ansi->empty() && GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) return *ansi;
    }
  }
  return programFolder;
}

}  // namespace

ProductionLine::ProductionLine(std::string programFolder, std::string iniPath)
    : iniPath_(std::move(iniPath)),
      logPath_(mbcs::ToWide(programFolder) + kLogFileName),
      serialImagePath_(SerialImageFolder(programFolder) + "\\" + kSerialImageName) {}

ProductionLine::~ProductionLine() {
  if (!successWave_.empty() || !failureWave_.empty() || !alarmWave_.empty()) PlaySoundA(nullptr, nullptr, 0);
}

std::string ProductionLine::ReadKey(const char* key) const {
  return settings::ReadValue(iniPath_, production::kSectionProduction, key, "");
}

void ProductionLine::WriteValues(const std::vector<production::SettingValue>& values) const {
  for (const production::SettingValue& value : values) {
    settings::WriteValue(iniPath_, production::kSectionProduction, value.key, value.value);
  }
}

void ProductionLine::Reload() {
  const production::ProductionSettingsRead read =
      production::ReadProductionSettings([this](const char* key) { return ReadKey(key); });
  settings_ = read.settings;
  serialError_ = read.serialError;
}

void ProductionLine::Load() {
  Reload();
  const production::StartUpRecovery recovery = production::RecoverAtStartUp(settings_.serial);
  if (!recovery.unknown) return;
  // Skipped before anything else, so that a second crash cannot hand the number out again.
  WriteValues(production::SerialBookValues(recovery.book));
  settings_.serial = recovery.book;
  production::LogEntry entry;
  entry.time = LocalTimeText();
  entry.serial = recovery.unknown;
  entry.result = production::RunResult::Unknown;
  AppendLog(entry);
}

ProductionLine::Preparation ProductionLine::Prepare(const line::WriteRequest& request) {
  const std::string& flashFile = request.flashFile;
  const std::string& eepromFile = request.eepromFile;
  Preparation preparation;
  runPrepared_ = false;
  // A hand edit of config.ini since the last run counts.
  Reload();
  if (!settings_.enabled) return preparation;

  run_ = production::LogEntry();
  run_.mcu = Utf8Of(request.entry);
  run_.programFile = Utf8Of(flashFile);
  run_.programSha256 = ShortHashOfFile(flashFile);
  run_.eepromFile = Utf8Of(eepromFile);
  if (WritesSerial()) {
    if (!PrepareSerial(eepromFile, preparation)) return preparation;
  } else {
    run_.eepromSha256 = ShortHashOfFile(eepromFile);
  }
  runPrepared_ = true;
  return preparation;
}

bool ProductionLine::PrepareSerial(const std::string& eepromFile, Preparation& preparation) {
  if (serialError_) {
    const production::SettingError& error = *serialError_;
    preparation.refusal = error.fault == production::SettingFault::Missing
                              ? winfw::FormatResourceString(IDS_PROD_KEY_MISSING, error.key)
                              : winfw::FormatResourceStrings(IDS_PROD_KEY_MALFORMED, {error.key, error.value});
    return false;
  }

  // The image and its hash come from the same bytes, read once.
  production::EepromImage image;
  if (!eepromFile.empty()) {
    DWORD error = 0;
    const std::optional<std::string> bytes = winfw::ReadWholeFile(eepromFile, kMaxEepromFileBytes, error);
    if (!bytes) {
      preparation.refusal =
          error == 0 ? winfw::FormatResourceString(IDS_PROD_EEPROM_TOO_LARGE, eepromFile)
          : error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
              ? winfw::FormatResourceString(IDS_PROD_EEPROM_NOT_FOUND, eepromFile)
              : winfw::FormatResourceStrings(IDS_PROD_EEPROM_UNREADABLE, {numtext::Decimal(error), eepromFile});
      return false;
    }
    run_.eepromSha256 = production::Sha256ShortHex(production::Sha256Of(*bytes));
    production::HexReadResult read = production::ReadIntelHex(*bytes);
    if (read.error) {
      preparation.refusal = HexErrorText(*read.error);
      return false;
    }
    image = std::move(read.image);
  }

  const std::uint64_t serial = settings_.serial.next;
  switch (production::PlaceSerial(image, settings_.serialAddress, serial, settings_.serialFormat)) {
    case production::SerialPlacement::Placed:
      break;
    case production::SerialPlacement::DoesNotFit:
      preparation.refusal = winfw::FormatResourceStrings(
          IDS_PROD_SERIAL_DOES_NOT_FIT, {numtext::Decimal(serial), production::SerialFormatText(settings_.serialFormat),
                                         numtext::Decimal(production::MaxSerialOf(settings_.serialFormat))});
      return false;
    case production::SerialPlacement::OutsideEeprom:
      preparation.refusal = winfw::FormatResourceStrings(
          IDS_PROD_SERIAL_PAST_EEPROM,
          {production::SerialAddressText(settings_.serialAddress), numtext::Decimal(settings_.serialFormat.width)});
      return false;
  }

  const std::string hex = production::WriteIntelHex(image);
  {
    const winfw::Handle file(CreateFileW(mbcs::ToWide(serialImagePath_).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                         nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!file.IsValid() || !WriteFile(file.Get(), hex.data(), static_cast<DWORD>(hex.size()), &written, nullptr) ||
        written != hex.size()) {
      preparation.refusal = winfw::FormatResourceStrings(IDS_PROD_IMAGE_NOT_WRITTEN,
                                                         {numtext::Decimal(GetLastError()), serialImagePath_});
      return false;
    }
  }

  // The mark must be on disk before avrdude starts: a run that dies then
  // leaves it behind, and the next start-up skips the number.
  const production::SerialBook marked = production::MarkInFlight(settings_.serial);
  WriteValues(production::SerialBookValues(marked));
  if (ReadKey(production::kKeySerialInFlight) != numtext::Decimal(serial)) {
    preparation.refusal = winfw::LoadResourceString(IDS_PROD_MARK_NOT_KEPT);
    return false;
  }
  settings_.serial = marked;
  run_.serial = serial;
  preparation.serial = serial;
  return true;
}

void ProductionLine::Finish(const line::RunBooking& outcome) {
  if (!runPrepared_) return;
  runPrepared_ = false;
  const bool succeeded = outcome.result == production::RunResult::Succeeded;
  const bool uncertain = outcome.result == production::RunResult::Unknown;

  // The book and counts as config.ini has them now; a serial key spoilt
  // meanwhile must not cost the mark, so then the book in hand goes on.
  const production::SerialBook before = settings_.serial;
  Reload();
  if (run_.serial) {
    const production::SerialBook book = serialError_ ? before : settings_.serial;
    // A chip that may hold the serial has spent it, whether or not it works.
    settings_.serial = succeeded || uncertain ? production::AfterSuccess(book) : production::AfterFailure(book);
    WriteValues(production::SerialBookValues(settings_.serial));
  }
  if (succeeded) ++settings_.succeeded;
  // The chip of an uncertain run must be written again: a failure to the operator.
  if (outcome.result == production::RunResult::Failed || uncertain) ++settings_.failed;
  WriteValues(production::CountValues(settings_.succeeded, settings_.failed));

  if (settings_.sound) PlayResultSound(succeeded);

  production::LogEntry entry = std::move(run_);
  run_ = production::LogEntry();
  entry.time = LocalTimeText();
  entry.result = outcome.result;
  entry.exitStatus = outcome.exitStatus;
  entry.milliseconds = outcome.milliseconds;
  if (outcome.firstFailure) entry.failure = production::KnownFailureShortName(*outcome.firstFailure);
  AppendLog(entry);
}

void ProductionLine::PassOver(const line::WriteRequest& request) {
  if (!settings_.enabled) return;
  production::LogEntry entry;
  entry.time = LocalTimeText();
  entry.mcu = Utf8Of(request.entry);
  entry.programFile = Utf8Of(request.flashFile);
  entry.eepromFile = Utf8Of(request.eepromFile);
  entry.result = production::RunResult::WrongChip;
  entry.failure = production::KnownFailureShortName(programmer::KnownFailure::WrongChip);
  if (settings_.sound) PlayResultSound(false);
  AppendLog(entry);
}

void ProductionLine::PlayResultSound(bool succeeded) {
  Play(succeeded ? successWave_ : failureWave_, succeeded ? production::SuccessTones() : production::FailureTones());
}

void ProductionLine::SoundAlarm() {
  if (settings_.enabled && settings_.sound) Play(alarmWave_, production::AlarmTones());
}

void ProductionLine::Play(std::string& wave, const std::vector<production::Tone>& tones) {
  if (wave.empty()) wave = production::WaveOf(tones);
  // The waves never change once made, so one that still plays reads valid memory.
  PlaySoundA(wave.data(), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT);
}

void ProductionLine::AppendLog(const production::LogEntry& entry) {
  pending_.Add(production::FormatLogLine(entry));
  FlushPendingLog();
}

void ProductionLine::FlushPendingLog() {
  if (pending_.empty()) return;
  // Others may read the log meanwhile, but not write it: the lines stay whole and in order.
  const winfw::Handle file(CreateFileW(logPath_.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return;  // Excel holds it: the lines wait for the next run, or the exit
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file.Get(), &size)) return;
  pending_.WriteTo(size.QuadPart == 0, [&file](std::string_view text) {
    DWORD written = 0;
    return WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size() && FlushFileBuffers(file.Get());
  });
}

std::string ProductionLine::StatusSuffix() const {
  std::string text = winfw::FormatResourceStrings(
      IDS_PROD_COUNTS, {numtext::Decimal(settings_.succeeded), numtext::Decimal(settings_.failed)});
  if (settings_.serialEnabled)
    text += winfw::FormatResourceString(IDS_PROD_NEXT_SERIAL, numtext::Decimal(settings_.serial.next));
  if (!pending_.empty()) text += winfw::FormatResourceString(IDS_PROD_LINES_WAITING, numtext::Decimal(pending_.size()));
  return text;
}
