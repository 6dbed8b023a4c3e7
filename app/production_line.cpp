#include "app/production_line.h"

#include <windows.h>
#include <mmsystem.h>

#include <utility>

#include "base/mbcs_text_win.h"
#include "base/number_text.h"
#include "fuses/fuse_command.h"
#include "programmer/fix_offer.h"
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
#include "winfw/late_bound.h"

namespace {

// A [Production] key a run needs and cannot use, named with what it holds.
std::string KeyRefusal(const production::SettingError& error) {
  return error.fault == production::SettingFault::Missing
             ? winfw::FormatResourceString(IDS_PROD_KEY_MISSING, error.key)
             : winfw::FormatResourceStrings(IDS_PROD_KEY_MALFORMED, {error.key, error.value});
}

constexpr wchar_t kLogFileName[] = L"\\写芯片记录.csv";
// Where log lines wait while the log is locked: a file of its own, so that a
// close, a logoff or a crash loses none of them.
constexpr wchar_t kWaitingFileName[] = L"\\写芯片记录-待写.txt";
// How much of the log's end is read to find lines written before a crash.
constexpr DWORD kLogEndBytes = 256 * 1024;
// Far more lines than a shift makes while the log is held.
constexpr DWORD kMaxWaitingBytes = 16 * 1024 * 1024;
// Each Burnlark has its own: two windows that write at once never share one.
std::string SerialImageName() { return "burnlark-serial-" + numtext::Decimal(GetCurrentProcessId()) + ".hex"; }
// A 64 KB EEPROM as Intel HEX is under 200 KB; a file far larger is a wrong pick, not an image.
constexpr std::size_t kMaxEepromFileBytes = 4 * 1024 * 1024;
// The largest AVR's flash as Intel HEX is under 1 MB; a larger file is hashed as "".
constexpr std::size_t kMaxHashedFileBytes = 64 * 1024 * 1024;

// WINMM is needed only for production's sounds: loaded then, not at every start.
using PlaySoundFunction = BOOL(WINAPI*)(LPCSTR, HMODULE, DWORD);
PlaySoundFunction PlaySoundCall() { return winfw::LoadedOnNeed<PlaySoundFunction>("winmm.dll", "PlaySoundA"); }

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

// What the log keeps of the file as it reads now: its SHA-256, all 64 hex
// digits, which Excel never takes for a number; "" for no file or one that
// cannot be read.
std::string HashOfFile(const std::string& name) {
  DWORD error = 0;
  const auto bytes = name.empty() ? std::nullopt : winfw::ReadWholeFile(name, kMaxHashedFileBytes, error);
  return bytes ? production::Sha256Hex(production::Sha256Of(*bytes)) : std::string();
}

// The last `most` bytes of a file; empty when it cannot be read.
std::string EndOfFile(const std::wstring& path, DWORD most) {
  const winfw::Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size = {};
  if (!file.IsValid() || !GetFileSizeEx(file.Get(), &size)) return std::string();
  const LONGLONG from = size.QuadPart > most ? size.QuadPart - most : 0;
  LARGE_INTEGER at = {};
  at.QuadPart = from;
  if (!SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN)) return std::string();
  std::string text(static_cast<std::size_t>(size.QuadPart - from), '\0');
  DWORD got = 0;
  if (!text.empty() && !ReadFile(file.Get(), &text[0], static_cast<DWORD>(text.size()), &got, nullptr)) return {};
  text.resize(got);
  return text;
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

// The user's temp folder when the program's texts can name it (a name with
// half a surrogate pair they cannot), otherwise the program's own folder.
std::string SerialImageFolder(const std::string& programFolder) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length > 0 && length <= MAX_PATH) {
    std::wstring folder(temp, length);
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    if (const auto ansi = mbcs::ToCp936Exactly(folder)) {
      if (!ansi->empty() && GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) return *ansi;
    }
  }
  return programFolder;
}

}  // namespace

std::string ProductionFuseProblemText(const fuses::ProductionFuseCheck& check, const std::string& part) {
  using P = fuses::ProductionFuseProblem;
  switch (check.problem) {
    case P::None:
      return std::string();
    case P::UnknownPart:
      return winfw::FormatResourceString(IDS_PROD_FUSE_UNKNOWN_PART, part);
    case P::NotThePartsByte:
      return winfw::FormatResourceStrings(IDS_PROD_FUSE_NOT_PART, {check.detail, part});
    case P::EndsIsp:
      return winfw::FormatResourceString(IDS_PROD_FUSE_ENDS_ISP, check.detail);
    case P::SpienOff:
      return winfw::LoadResourceString(IDS_PROD_FUSE_SPIEN_OFF);
    case P::UnnamedProgrammed:
      return winfw::FormatResourceString(IDS_PROD_FUSE_UNNAMED, check.detail);
    case P::NoPartStored:
      return winfw::LoadResourceString(IDS_PROD_FUSE_NO_PART);
    case P::OtherPart:
      return winfw::FormatResourceStrings(IDS_PROD_FUSE_OTHER_PART, {check.detail, part});
  }
  return std::string();
}

std::string EntryOverrideText(programmer::EntryOverride found) {
  return found == programmer::EntryOverride::None ? std::string() : winfw::LoadResourceString(IDS_ENTRY_OVERRIDE);
}

ProductionLine::ProductionLine(std::string programFolder, std::string iniPath)
    : iniPath_(std::move(iniPath)),
      logPath_(mbcs::ToWide(programFolder) + kLogFileName),
      waitingPath_(mbcs::ToWide(programFolder) + kWaitingFileName),
      serialImagePath_(SerialImageFolder(programFolder) + "\\" + SerialImageName()) {}

ProductionLine::~ProductionLine() {
  DeleteFileW(mbcs::ToWide(serialImagePath_).c_str());
  if (!successWave_.empty() || !failureWave_.empty() || !alarmWave_.empty()) {
    if (const auto play = PlaySoundCall()) play(nullptr, nullptr, 0);
  }
}

std::string ProductionLine::ReadKey(const char* key) const {
  return settings::ReadValue(iniPath_, production::kSectionProduction, key, "");
}

bool ProductionLine::WriteValues(const std::vector<production::SettingValue>& values, bool flush) const {
  // One writing of the file for all the book's keys: none is ever on disk new beside another still old.
  return settings::WriteValues(iniPath_, production::kSectionProduction, values) &&
         (!flush || settings::FlushToDisk(iniPath_));
}

void ProductionLine::Reload() {
  const settings::SettingsSnapshot file(iniPath_);
  const production::ProductionSettingsRead read = production::ReadProductionSettings(
      [&file](const char* key) { return file.Value(production::kSectionProduction, key, ""); });
  settings_ = read.settings;
  serialError_ = read.serialError;
  bookError_ = read.bookError;
  fuseError_ = read.fuseError;
}

void ProductionLine::Load() {
  Reload();
  // Lines that waited for a locked log when the program last ended come first.
  pending_.AddJoined(EndOfFile(waitingPath_, kMaxWaitingBytes));
  if (!pending_.empty()) {
    pending_.DropWritten(EndOfFile(logPath_, kLogEndBytes));
    FlushPendingLog();
  }
  SkipSerialLeftInFlight();
}

bool ProductionLine::SkipSerialLeftInFlight() {
  // A book with a key that cannot be read is never written back: the run
  // names the key, and the mark stays until the user has mended it.
  if (bookError_) return true;
  const production::StartUpRecovery recovery = production::RecoverAtStartUp(settings_.serial);
  if (!recovery.unknown) return true;
  // Skipped before anything else, so that a second crash cannot hand the number out again.
  if (!WriteValues(production::SerialBookValues(recovery.book), true)) return false;
  settings_.serial = recovery.book;
  production::LogEntry entry;
  entry.time = LocalTimeText();
  entry.serial = recovery.unknown;
  entry.result = production::RunResult::Unknown;
  AppendLog(entry);
  return true;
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
  run_.programSha256 = HashOfFile(flashFile);
  programFile_ = flashFile;
  run_.eepromFile = Utf8Of(eepromFile);
  if (!PrepareFuses(request, preparation)) return preparation;
  if (WritesSerial()) {
    if (!PrepareSerial(request, preparation)) return preparation;
  } else {
    run_.eepromSha256 = HashOfFile(eepromFile);
  }
  runPrepared_ = true;
  return preparation;
}

std::string ProductionLine::FuseOperations() const {
  if (!settings_.enabled) return std::string();
  std::string ops;
  if (settings_.writeFuses) ops = fuses::FuseListOperations(settings_.fuses);
  // Last: once set, nothing else could be verified.
  if (settings_.lockAfter) ops += " -U lock:w:" + fuses::ByteText(settings_.lockValue) + ":m";
  return ops;
}

bool ProductionLine::PrepareFuses(const line::WriteRequest& request, Preparation& preparation) {
  if (!settings_.writeFuses && !settings_.lockAfter) return true;
  if (fuseError_) {
    preparation.refusal = KeyRefusal(*fuseError_);
    return false;
  }
  // The values are the part's, so avrdude must check the chip's signature; the lock must follow a verified flash.
  preparation.refusal = EntryOverrideText(programmer::FindEntryOverride(request.entry, mbcs::IsLeadByteCp936));
  if (!preparation.refusal.empty()) return false;
  const std::string part = programmer::EntryPart(request.entry, mbcs::IsLeadByteCp936);
  if (settings_.writeFuses) {
    // No one confirms each chip: only values stored for this part that leave it programmable over ISP go into all of
    // them.
    const fuses::ProductionFuseCheck check = fuses::CheckProductionFusesFor(part, settings_.fusesPart, settings_.fuses);
    const std::string why = ProductionFuseProblemText(check, part);
    if (!why.empty()) {
      preparation.refusal = winfw::FormatResourceStrings(IDS_PROD_FUSES_REFUSED, {settings_.fusesText, why});
      return false;
    }
    run_.fuses = fuses::FuseListText(settings_.fuses);
  }
  if (settings_.lockAfter) {
    // The lock only after the program has been written and verified in the same run.
    if (request.flashFile.empty()) {
      preparation.refusal = winfw::LoadResourceString(IDS_PROD_LOCK_NEEDS_PROGRAM);
      return false;
    }
    const fuses::ProductionLockCheck lock = fuses::CheckProductionLock(fuses::FindFusePart(part), settings_.lockValue);
    if (lock.problem != fuses::ProductionLockProblem::None) {
      preparation.refusal = winfw::FormatResourceStrings(
          lock.problem == fuses::ProductionLockProblem::UnknownPart ? IDS_PROD_LOCK_UNKNOWN_PART
                                                                    : IDS_PROD_LOCK_REFUSED,
          {fuses::ByteText(settings_.lockValue), part, fuses::ByteText(lock.fitting)});
      return false;
    }
    run_.lock = fuses::ByteText(settings_.lockValue);
  }
  return true;
}

bool ProductionLine::PrepareSerial(const line::WriteRequest& request, Preparation& preparation) {
  const std::string& eepromFile = request.eepromFile;
  if (serialError_) {
    preparation.refusal = KeyRefusal(*serialError_);
    return false;
  }

  // A mark still there was left by a run whose booking could not be written:
  // that chip may hold the serial.
  if (!SkipSerialLeftInFlight()) {
    preparation.refusal = winfw::LoadResourceString(IDS_PROD_MARK_NOT_KEPT);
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
    run_.eepromSha256 = production::Sha256Hex(production::Sha256Of(*bytes));
    production::HexReadResult read = production::ReadIntelHex(*bytes);
    if (read.error) {
      preparation.refusal = HexErrorText(*read.error);
      return false;
    }
    image = std::move(read.image);
  }

  // The part's own EEPROM, as avrdude.conf beside the program gives it; without the file, 64 KB.
  const programmer::AvrdudeConf* conf = conf_.Parts();
  const std::string part = programmer::EntryPart(request.entry, mbcs::IsLeadByteCp936);
  const programmer::AvrPart* found = conf ? conf->FindPart(part) : nullptr;
  if (found && found->eepromSize && *found->eepromSize > 0 &&
      std::uint64_t{settings_.serialAddress} + settings_.serialFormat.width > *found->eepromSize) {
    preparation.refusal = winfw::FormatResourceStrings(
        IDS_PROD_SERIAL_PAST_PART_EEPROM,
        {production::SerialAddressText(settings_.serialAddress), numtext::Decimal(settings_.serialFormat.width), part,
         numtext::Decimal(*found->eepromSize), production::SerialAddressText(*found->eepromSize - 1)});
    return false;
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
    case production::SerialPlacement::OverUserData:
      preparation.refusal = winfw::FormatResourceStrings(
          IDS_PROD_SERIAL_OVER_DATA,
          {production::SerialAddressText(settings_.serialAddress),
           production::SerialAddressText(settings_.serialAddress + settings_.serialFormat.width - 1), eepromFile});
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
  if (!WriteValues(production::SerialBookValues(marked), true) ||
      ReadKey(production::kKeySerialInFlight) != numtext::Decimal(serial)) {
    preparation.refusal = winfw::LoadResourceString(IDS_PROD_MARK_NOT_KEPT);
    return false;
  }
  settings_.serial = marked;
  run_.serial = serial;
  preparation.serial = serial;
  return true;
}

std::string ProductionLine::Finish(const line::RunBooking& outcome) {
  if (!runPrepared_) return std::string();
  runPrepared_ = false;
  std::string problem;
  production::RunResult result = outcome.result;
  // The program file as it reads after the run: rebuilt meanwhile, no one
  // knows which bytes avrdude wrote, and the log's hash would be of others.
  const bool programChanged = result != production::RunResult::NotWritten && !programFile_.empty() &&
                              HashOfFile(programFile_) != run_.programSha256;
  if (programChanged && result != production::RunResult::Failed) result = production::RunResult::Unknown;
  const bool succeeded = result == production::RunResult::Succeeded;
  const bool uncertain = result == production::RunResult::Unknown;

  // The book and counts as config.ini has them now; a serial key spoilt
  // meanwhile must not cost the mark, so then the book in hand goes on.
  const production::SerialBook before = settings_.serial;
  Reload();
  if (run_.serial) {
    const production::SerialBook book = serialError_ ? before : settings_.serial;
    // A chip that may hold the serial has spent it, whether or not it works.
    settings_.serial = succeeded || uncertain ? production::AfterSuccess(book) : production::AfterFailure(book);
    // Not flushed: a power cut that loses this leaves the mark, which the
    // next start spends. The mark before the run is what must be on disk.
    if (!WriteValues(production::SerialBookValues(settings_.serial))) {
      problem = winfw::FormatResourceString(IDS_PROD_BOOK_NOT_KEPT, numtext::Decimal(*run_.serial));
    }
  }
  if (succeeded) ++settings_.succeeded;
  // The chip of an uncertain run must be written again: a failure to the operator.
  if (result == production::RunResult::Failed || uncertain) ++settings_.failed;
  WriteValues(production::CountValues(settings_.succeeded, settings_.failed));

  if (settings_.sound) PlayResultSound(succeeded);

  production::LogEntry entry = std::move(run_);
  run_ = production::LogEntry();
  entry.time = LocalTimeText();
  entry.result = result;
  entry.exitStatus = outcome.exitStatus;
  entry.milliseconds = outcome.milliseconds;
  if (outcome.firstFailure) entry.failure = production::KnownFailureShortName(*outcome.firstFailure);
  if (programChanged) {
    entry.failure = production::kProgramChangedName;
    if (problem.empty()) problem = winfw::FormatResourceString(IDS_PROD_PROGRAM_CHANGED, programFile_);
  }
  AppendLog(entry);
  return problem;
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
  if (const auto play = PlaySoundCall()) play(wave.data(), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT);
}

void ProductionLine::AppendLog(const production::LogEntry& entry) {
  pending_.Add(production::FormatLogLine(entry));
  FlushPendingLog();
}

void ProductionLine::FlushPendingLog() {
  if (!pending_.empty()) {
    // Others may read the log meanwhile, but not write it: the lines stay whole and in order.
    const winfw::Handle file(CreateFileW(logPath_.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    // Excel holds it: the lines wait for the next run, the exit or the next start.
    if (file.IsValid() && GetFileSizeEx(file.Get(), &size)) {
      pending_.WriteTo(size.QuadPart == 0, [&file](std::string_view text) {
        DWORD written = 0;
        return WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
               written == text.size() && FlushFileBuffers(file.Get());
      });
    }
  }
  KeepWaitingLines();
}

void ProductionLine::KeepWaitingLines() {
  if (pending_.empty()) {
    DeleteFileW(waitingPath_.c_str());
    return;
  }
  // Written whole beside the file it replaces, then put in its place: a crash
  // meanwhile leaves the old file or the new one, never half of either.
  const std::wstring fresh = waitingPath_ + L".new";
  const std::string lines = pending_.Joined();
  {
    const winfw::Handle file(
        CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!file.IsValid() || !WriteFile(file.Get(), lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr) ||
        written != lines.size() || !FlushFileBuffers(file.Get())) {
      return;
    }
  }
  MoveFileExW(fresh.c_str(), waitingPath_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

std::string ProductionLine::StatusSuffix(bool compact) const {
  std::string text =
      winfw::FormatResourceStrings(compact ? IDS_PROD_COUNTS_SHORT : IDS_PROD_COUNTS,
                                   {numtext::Decimal(settings_.succeeded), numtext::Decimal(settings_.failed)});
  if (settings_.serialEnabled) {
    text += winfw::FormatResourceString(compact ? IDS_PROD_NEXT_SHORT : IDS_PROD_NEXT_SERIAL,
                                        numtext::Decimal(settings_.serial.next));
  }
  if (!pending_.empty()) {
    text += winfw::FormatResourceString(compact ? IDS_PROD_LINES_WAITING_SHORT : IDS_PROD_LINES_WAITING,
                                        numtext::Decimal(pending_.size()));
  }
  return text;
}
