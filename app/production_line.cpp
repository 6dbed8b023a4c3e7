#include "app/production_line.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <utility>

#include "base/mbcs_text_win.h"
#include "base/number_text.h"
#include "fuses/fuse_command.h"
#include "programmer/fix_offer.h"
#include "programmer/run_leftovers.h"
#include "production/intel_hex.h"
#include "production/result_sounds.h"
#include "production/serial_number.h"
#include "production/sha256.h"
#include "resources/resource.h"
#include "settings/settings_file.h"
#include "winfw/app.h"
#include "winfw/file_bytes.h"
#include "winfw/handle.h"
#include "winfw/late_bound.h"

namespace {

constexpr wchar_t kLogFileName[] = L"\\写芯片记录.csv";
// Where log lines wait while the log is locked: a file of its own, so that a
// close, a logoff or a crash loses none of them.
constexpr wchar_t kWaitingFileName[] = L"\\写芯片记录-待写.txt";
// How much of the log's end is read to find lines written before a crash.
constexpr DWORD kLogEndBytes = 256 * 1024;
// Far more lines than a shift makes while the log is held.
constexpr DWORD kMaxWaitingBytes = 16 * 1024 * 1024;
// Each Burnlark has its own: two windows that write at once never share one.
std::string SerialImageName() { return programmer::SerialImageName(GetCurrentProcessId()); }
// A 64 KB EEPROM as Intel HEX is under 200 KB; a file far larger is a wrong pick, not an image.
constexpr std::size_t kMaxEepromFileBytes = 4 * 1024 * 1024;
// The largest AVR's flash as Intel HEX is under 1 MB; a larger file is hashed as "".
constexpr std::size_t kMaxHashedFileBytes = 64 * 1024 * 1024;

// WINMM is needed only for production's sounds: loaded then, not at every start.
using PlaySoundFunction = BOOL(WINAPI*)(LPCSTR, HMODULE, DWORD);
PlaySoundFunction PlaySoundCall() { return winfw::LoadedOnNeed<PlaySoundFunction>("winmm.dll", "PlaySoundA"); }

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

constexpr wchar_t kJournalFileName[] = L"\\写芯片序列号账本.dat";
constexpr wchar_t kHolderFileName[] = L"\\写芯片序列号账本-使用中.txt";
// Years of records for a busy bench are a few MB; a far larger file is no journal of ours.
constexpr DWORD kMaxJournalBytes = 64 * 1024 * 1024;
// The whole log, for the serials it names.
constexpr DWORD kMaxLogBytes = 64 * 1024 * 1024;

// The rest of an open file from where it stands.
std::string ReadRest(HANDLE file, DWORD most) {
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file, &size) || size.QuadPart > most) return std::string();
  std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  if (!text.empty() && !ReadFile(file, &text[0], static_cast<DWORD>(text.size()), &got, nullptr)) return {};
  text.resize(got);
  return text;
}

bool WriteAll(HANDLE file, std::string_view text) {
  DWORD written = 0;
  return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

std::string ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  return GetComputerNameW(name, &length) ? mbcs::ToUtf8(std::wstring(name, length)) : std::string();
}

}  // namespace

std::string ProductionFuseProblemText(const fuses::ProductionFuseCheck& check, const std::string& part) {
  return line::ProductionFuseProblemText(
      [](unsigned id, const std::vector<std::string>& args) { return winfw::FormatResourceStrings(id, args); }, check,
      part);
}

std::string EntryOverrideText(programmer::EntryOverride found) {
  return found == programmer::EntryOverride::None ? std::string() : winfw::LoadResourceString(IDS_ENTRY_OVERRIDE);
}

ProductionLine::ProductionLine(std::string programFolder, std::string iniPath)
    : iniPath_(std::move(iniPath)),
      programFolder_(mbcs::ToWide(programFolder)),
      logPath_(programFolder_ + kLogFileName),
      waitingPath_(programFolder_ + kWaitingFileName),
      journalPath_(programFolder_ + kJournalFileName),
      holderPath_(programFolder_ + kHolderFileName),
      serialImageFolder_(SerialImageFolder(programFolder)),
      runs_(*this) {
  serialImagePath_ = serialImageFolder_ + "\\" + SerialImageName();
}

ProductionLine::~ProductionLine() {
  DeleteFileW(mbcs::ToWide(serialImagePath_).c_str());
  for (std::size_t i = 1; i <= imageUsbasps_.size(); ++i) {
    DeleteFileW(mbcs::ToWide(serialImageFolder_ + "\\" +
                             programmer::SerialImageName(GetCurrentProcessId(), static_cast<unsigned>(i)))
                    .c_str());
  }
  if (journal_.IsValid()) {
    journal_.Close();
    DeleteFileW(holderPath_.c_str());
  }
  if (!successWave_.empty() || !failureWave_.empty() || !alarmWave_.empty()) {
    if (const auto play = PlaySoundCall()) play(nullptr, nullptr, 0);
  }
}

production::ProductionSettingsRead ProductionLine::ReadSettings() {
  const settings::SettingsSnapshot file(iniPath_);
  return production::ReadProductionSettings(
      [&file](const char* key) { return file.Value(production::kSectionProduction, key, ""); });
}

bool ProductionLine::WriteSettings(const std::vector<production::SettingValue>& values, bool flush) {
  // One writing of the file for all the keys: none is ever on disk new beside another still old.
  return settings::WriteValues(iniPath_, production::kSectionProduction, values) &&
         (!flush || settings::FlushToDisk(iniPath_));
}

line::ProductionWorld::Journal ProductionLine::OpenJournal(bool create) {
  Journal journal;
  // No sharing at all, for the life of the program: whatever spelling of the
  // folder another Burnlark used (a mapped drive, its UNC path, subst, a
  // junction, another PC on the share), it cannot open the same file.
  // Let go first: a journal that could be opened but not used is tried afresh.
  journal_.Close();
  journal_.Attach(CreateFileW(journalPath_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!journal_.IsValid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
      journal.access = Journal::Access::Held;
      DWORD ignored = 0;
      const auto holder = winfw::ReadWholeFile(mbcs::ToCp936(holderPath_), 4096, ignored);
      journal.holder = holder ? *holder : std::string();
    } else {
      journal.access =
          error == ERROR_FILE_NOT_FOUND && !create ? Journal::Access::Missing : Journal::Access::Unwritable;
    }
    return journal;
  }
  journal.access = Journal::Access::Open;
  journal.text = ReadRest(journal_.Get(), kMaxJournalBytes);
  // Who holds it, for a second Burnlark to name: this PC and process.
  const std::string holder = winfw::FormatResourceStrings(
      IDS_PROD_BOOK_HOLDER,
      {mbcs::ToCp936(mbcs::FromUtf8(ComputerName())), numtext::Decimal(GetCurrentProcessId()), LocalTimeText()});
  const winfw::Handle note(CreateFileW(holderPath_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (note.IsValid()) WriteAll(note.Get(), holder);
  return journal;
}

bool ProductionLine::AppendJournal(std::string_view lines) {
  if (!journal_.IsValid()) return false;
  LARGE_INTEGER end = {};
  return SetFilePointerEx(journal_.Get(), end, nullptr, FILE_END) && WriteAll(journal_.Get(), lines) &&
         FlushFileBuffers(journal_.Get());
}

production::BenchIdentity ProductionLine::Bench() {
  production::BenchIdentity bench;
  bench.computer = ComputerName();
  std::wstring folder = programFolder_;
  if (journal_.IsValid()) {
    // The path as Windows resolves it: the same whatever spelling led here.
    wchar_t path[1024];
    const DWORD length =
        GetFinalPathNameByHandleW(journal_.Get(), path, static_cast<DWORD>(std::size(path)), FILE_NAME_NORMALIZED);
    if (length > 0 && length < std::size(path)) {
      folder.assign(path, length);
      folder.resize(folder.rfind(L'\\') == std::wstring::npos ? 0 : folder.rfind(L'\\'));
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(journal_.Get(), &info)) bench.volume = info.dwVolumeSerialNumber;
  }
  bench.folder = mbcs::ToUtf8(folder);
  return bench;
}

std::string ProductionLine::ReadLog() {
  const winfw::Handle file(CreateFileW(logPath_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.IsValid() ? ReadRest(file.Get(), kMaxLogBytes) : std::string();
}

std::string ProductionLine::ReadLogEnd() { return EndOfFile(logPath_, kLogEndBytes); }

std::string ProductionLine::ReadWaiting() { return EndOfFile(waitingPath_, kMaxWaitingBytes); }

void ProductionLine::WriteLog(production::PendingLines& lines) {
  // Others may read the log meanwhile, but not write it: the lines stay whole and in order.
  // Without FILE_WRITE_DATA every write goes to the end, wherever the reading of its start left off.
  const winfw::Handle file(CreateFileW(logPath_.c_str(), FILE_APPEND_DATA | FILE_READ_DATA, FILE_SHARE_READ, nullptr,
                                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  char start[production::kLogStartBytes];
  DWORD got = 0;
  // Excel holds it: the lines wait for the next run, the exit or the next start.
  if (!file.IsValid() || !ReadFile(file.Get(), start, sizeof start, &got, nullptr)) return;
  lines.WriteTo(std::string_view(start, got),
                [&file](std::string_view text) { return WriteAll(file.Get(), text) && FlushFileBuffers(file.Get()); });
}

bool ProductionLine::KeepWaiting(std::string_view lines) {
  if (lines.empty()) {
    return DeleteFileW(waitingPath_.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  // Written whole beside the file it replaces, then put in its place: a crash
  // meanwhile leaves the old file or the new one, never half of either.
  const std::wstring fresh = waitingPath_ + L".new";
  {
    const winfw::Handle file(
        CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid() || !WriteAll(file.Get(), lines) || !FlushFileBuffers(file.Get())) return false;
  }
  return MoveFileExW(fresh.c_str(), waitingPath_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

std::string ProductionLine::HashOf(const std::string& file) { return HashOfFile(file); }

std::optional<std::string> ProductionLine::ReadEepromFile(const std::string& file, std::string& refusal) {
  DWORD error = 0;
  std::optional<std::string> bytes = winfw::ReadWholeFile(file, kMaxEepromFileBytes, error);
  if (!bytes) {
    refusal = error == 0 ? winfw::FormatResourceString(IDS_PROD_EEPROM_TOO_LARGE, file)
              : error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                  ? winfw::FormatResourceString(IDS_PROD_EEPROM_NOT_FOUND, file)
                  : winfw::FormatResourceStrings(IDS_PROD_EEPROM_UNREADABLE, {numtext::Decimal(error), file});
  }
  return bytes;
}

std::string ProductionLine::SerialImagePathFor(const std::string& usbasp) {
  if (!WritesSerial()) return std::string();
  if (usbasp.empty()) return serialImagePath_;
  auto found = std::find(imageUsbasps_.begin(), imageUsbasps_.end(), usbasp);
  if (found == imageUsbasps_.end()) found = imageUsbasps_.insert(imageUsbasps_.end(), usbasp);
  const auto line = static_cast<unsigned>(found - imageUsbasps_.begin() + 1);
  return serialImageFolder_ + "\\" + programmer::SerialImageName(GetCurrentProcessId(), line);
}

namespace {

std::string WriteImage(const std::string& path, const std::string& hex) {
  const winfw::Handle file(CreateFileW(mbcs::ToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.IsValid() && WriteAll(file.Get(), hex)) return std::string();
  return winfw::FormatResourceStrings(IDS_PROD_IMAGE_NOT_WRITTEN, {numtext::Decimal(GetLastError()), path});
}

}  // namespace

std::string ProductionLine::WriteSerialImage(const std::string& hex) { return WriteImage(serialImagePath_, hex); }

std::string ProductionLine::WriteSerialImageFor(const std::string& hex, const std::string& usbasp) {
  return WriteImage(SerialImagePathFor(usbasp), hex);
}

std::string ProductionLine::Utf8Of(const std::string& text) { return mbcs::ToUtf8(mbcs::ToWide(text)); }

std::string ProductionLine::LocalTime() { return LocalTimeText(); }

std::string ProductionLine::Text(unsigned id, const std::vector<std::string>& args) {
  return winfw::FormatResourceStrings(id, args);
}

void ProductionLine::Play(Sound sound) {
  std::string& wave = sound == Sound::Success ? successWave_ : sound == Sound::Failure ? failureWave_ : alarmWave_;
  if (wave.empty()) {
    wave = production::WaveOf(sound == Sound::Success   ? production::SuccessTones()
                              : sound == Sound::Failure ? production::FailureTones()
                                                        : production::AlarmTones());
  }
  // The waves never change once made, so one that still plays reads valid memory.
  if (const auto play = PlaySoundCall()) play(wave.data(), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT);
}

std::string ProductionLine::StatusSuffix(bool compact) const {
  const production::ProductionSettings& settings = runs_.Settings();
  std::string text =
      winfw::FormatResourceStrings(compact ? IDS_PROD_COUNTS_SHORT : IDS_PROD_COUNTS,
                                   {numtext::Decimal(settings.succeeded), numtext::Decimal(settings.failed)});
  if (settings.serialEnabled) {
    if (const auto next = runs_.Book().next) {
      text +=
          winfw::FormatResourceString(compact ? IDS_PROD_NEXT_SHORT : IDS_PROD_NEXT_SERIAL, numtext::Decimal(*next));
    }
  }
  if (runs_.PendingLogLines() > 0) {
    text += winfw::FormatResourceString(compact ? IDS_PROD_LINES_WAITING_SHORT : IDS_PROD_LINES_WAITING,
                                        numtext::Decimal(runs_.PendingLogLines()));
  }
  return text;
}
