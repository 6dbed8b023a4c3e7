#include "line/production_runs.h"

#include <utility>

#include "base/mbcs_text.h"
#include "base/number_text.h"
#include "fuses/fuse_command.h"
#include "fuses/fuse_table.h"
#include "production/intel_hex.h"
#include "production/serial_number.h"
#include "production/sha256.h"
#include "programmer/command.h"
#include "programmer/fix_offer.h"
#include "resources/resource.h"

namespace line {

namespace {

using production::JournalKind;
using Access = ProductionWorld::Journal::Access;

std::string HexErrorText(ProductionWorld& world, const production::HexReadError& error) {
  // In the order of production::HexError.
  static constexpr unsigned kReasons[] = {IDS_HEX_NOT_A_RECORD,   IDS_HEX_BAD_DIGIT,           IDS_HEX_WRONG_LENGTH,
                                          IDS_HEX_BAD_CHECKSUM,   IDS_HEX_UNKNOWN_RECORD_TYPE, IDS_HEX_BAD_RECORD,
                                          IDS_HEX_OUTSIDE_EEPROM, IDS_HEX_CONFLICTING_DATA,    IDS_HEX_AFTER_END,
                                          IDS_HEX_NO_END};
  static_assert(static_cast<int>(production::HexError::NoEnd) == 9, "kReasons follows production::HexError");
  return world.Text(IDS_HEX_ERROR_AT,
                    {numtext::Decimal(error.line), world.Text(kReasons[static_cast<int>(error.reason)])});
}

std::string RangesText(ProductionWorld& world, const std::vector<production::UsedRange>& ranges) {
  std::string text;
  for (const production::UsedRange& range : ranges) {
    text += world.Text(IDS_PROD_USED_RANGE, {numtext::Decimal(range.first), numtext::Decimal(range.last),
                                             range.bench.computer, range.bench.folder});
  }
  return text.empty() ? world.Text(IDS_PROD_NO_RANGE_USED) : text;
}

}  // namespace

std::string ProductionFuseProblemText(const TextOf& text, const fuses::ProductionFuseCheck& check,
                                      const std::string& part) {
  using P = fuses::ProductionFuseProblem;
  switch (check.problem) {
    case P::None:
      return std::string();
    case P::UnknownPart:
      return text(IDS_PROD_FUSE_UNKNOWN_PART, {part});
    case P::NotThePartsByte:
      return text(IDS_PROD_FUSE_NOT_PART, {check.detail, part});
    case P::EndsIsp:
      return text(IDS_PROD_FUSE_ENDS_ISP, {check.detail});
    case P::SpienOff:
      return text(IDS_PROD_FUSE_SPIEN_OFF, {});
    case P::UnnamedProgrammed:
      return text(IDS_PROD_FUSE_UNNAMED, {check.detail});
    case P::NoPartStored:
      return text(IDS_PROD_FUSE_NO_PART, {});
    case P::OtherPart:
      return text(IDS_PROD_FUSE_OTHER_PART, {check.detail, part});
  }
  return std::string();
}

ProductionRuns::ProductionRuns(ProductionWorld& world) : world_(world) {}

std::string ProductionRuns::KeyRefusal(const production::SettingError& error) {
  return error.fault == production::SettingFault::Missing
             ? world_.Text(IDS_PROD_KEY_MISSING, {error.key})
             : world_.Text(IDS_PROD_KEY_MALFORMED, {error.key, error.value});
}

void ProductionRuns::Reload() {
  const production::ProductionSettingsRead read = world_.ReadSettings();
  settings_ = read.settings;
  serialError_ = read.serialError;
  fuseError_ = read.fuseError;
  const auto unreadNext = [](const std::optional<production::SettingError>& error) {
    return error && error->key == production::kKeySerialNext;
  };
  asked_ = unreadNext(read.serialError) || unreadNext(read.bookError)
               ? std::nullopt
               : std::optional<std::uint64_t>(settings_.serial.next);
  OpenJournal();
  // config.ini only asks for the next serial: when its SerialNext is missing
  // (the key deleted), the journal's next serial serves, where it has one. One
  // that is there but cannot be read is named, not guessed at.
  if (unreadNext(serialError_) && serialError_->fault == production::SettingFault::Missing && Next().serial) {
    serialError_.reset();
  }
}

void ProductionRuns::Load() {
  // Lines that waited for a locked log, or for a run's end, when the program last ended come first.
  pending_.AddJoined(world_.ReadWaiting());
  if (!pending_.empty()) pending_.DropWritten(world_.ReadLogEnd());
  // Serials the log names may be in chips, even with no journal beside it.
  logHighest_ = production::HighestLoggedSerial(world_.ReadLog());
  // A torn last record is taken for the mark of the serial that was next
  // before the run: the waiting line a marked run left counts only after.
  Reload();
  if (const auto waiting = production::HighestLoggedSerial(pending_.Joined())) {
    logHighest_ = std::max(logHighest_.value_or(0), *waiting);
  }
  SpendLegacyMark();
  FlushPendingLog();
}

void ProductionRuns::OpenJournal() {
  if (journalAccess_ == Access::Open) return;
  ProductionWorld::Journal journal = world_.OpenJournal(WritesSerial());
  journalAccess_ = journal.access;
  journalHolder_ = std::move(journal.holder);
  if (journalAccess_ != Access::Open) return;
  journal_ = production::ReadJournal(journal.text);
  // A run that never ended may have written its serial: it is never handed out again.
  const production::JournalRecovery recovery = production::RecoverJournal(journal_, Next().serial);
  std::string text = std::move(journal.text);
  if (!recovery.append.empty()) {
    if (!world_.AppendJournal(recovery.append)) {
      journalAccess_ = Access::Unwritable;
      return;
    }
    text += recovery.append;
  }
  if (production::ReadJournal(text).empty) {
    // A new journal belongs to the bench that starts it.
    const std::string bench = production::JournalLine({JournalKind::Bench, 0, world_.Bench()});
    if (!world_.AppendJournal(bench)) {
      journalAccess_ = Access::Unwritable;
      return;
    }
    text += bench;
  }
  journal_ = production::ReadJournal(text);
}

void ProductionRuns::SpendLegacyMark() {
  const std::optional<std::uint64_t> marked = settings_.serial.inFlight;
  if (!marked) return;
  // Only once the journal holds it may config.ini forget it.
  if (journalAccess_ != Access::Open || !Journal(JournalKind::Spent, *marked)) return;
  settings_.serial.inFlight.reset();
  // SerialNext moves past it where it can be read; one that cannot stays as the user wrote it.
  std::vector<production::SettingValue> values = {{production::kKeySerialInFlight, ""}};
  const std::optional<std::uint64_t> next = asked_ ? Next().serial : std::nullopt;
  if (next) values.push_back({production::kKeySerialNext, numtext::Decimal(*next)});
  if (world_.WriteSettings(values, true) && next) asked_ = settings_.serial.next = *next;
  production::LogEntry entry;
  entry.time = world_.LocalTime();
  entry.serial = marked;
  entry.result = production::RunResult::Unknown;
  AppendLog(entry);
}

bool ProductionRuns::Journal(JournalKind kind, std::uint64_t serial) {
  const std::string line = production::JournalLine({kind, serial, {}});
  // Whether or not it reached the disk, this program goes by it: a serial it
  // could not book as spent is never handed out again by it either.
  const bool kept = world_.AppendJournal(line);
  if (kind == JournalKind::Mark && !kept) return false;
  production::ApplyJournalRecord(journal_, {kind, serial, {}});
  return kept;
}

production::NextSerial ProductionRuns::Next() const {
  return production::NextSerialOf(journal_, asked_, settings_.serial.step, logHighest_);
}

std::optional<std::string> ProductionRuns::JournalRefusal() const {
  switch (journalAccess_) {
    case Access::Open:
      break;
    case Access::Held:
      return world_.Text(IDS_PROD_BOOK_HELD, {journalHolder_});
    case Access::Unwritable:
    case Access::Missing:
      return world_.Text(IDS_PROD_BOOK_UNWRITABLE);
  }
  const production::BenchIdentity here = world_.Bench();
  if (journal_.bench && !(*journal_.bench == here)) {
    return world_.Text(IDS_PROD_OTHER_BENCH, {journal_.bench->computer, journal_.bench->folder, here.computer,
                                              here.folder, RangesText(world_, journal_.ranges)});
  }
  return std::nullopt;
}

BookView ProductionRuns::Book() const {
  BookView view;
  view.access = journalAccess_;
  view.holder = journalHolder_;
  // What the book hands out once the runs under way have ended: a serial still in flight is shown as next, as a
  // run that writes nothing keeps it.
  production::JournalState settled = journal_;
  settled.flying.clear();
  view.next = production::NextSerialOf(settled, asked_, settings_.serial.step, logHighest_).serial;
  view.highestUsed = journal_.highestUsed;
  view.inFlight = journal_.inFlight;
  view.nextUnreadable = !asked_;
  if (logHighest_ && !(journal_.logWaived && *logHighest_ <= journal_.waivedLogUpTo)) {
    view.highestUsed = std::max(view.highestUsed.value_or(0), *logHighest_);
  }
  view.journalBench = journal_.bench;
  view.otherBench = journal_.bench && !(*journal_.bench == world_.Bench());
  view.ranges = journal_.ranges;
  return view;
}

bool ProductionRuns::SetStart(std::uint64_t next) {
  if (journalAccess_ != Access::Open) return false;
  std::vector<production::JournalRecord> records;
  const production::BenchIdentity here = world_.Bench();
  if (!journal_.bench || !(*journal_.bench == here)) records.push_back({JournalKind::Bench, 0, here});
  // The log's serials so far belong to the range left behind.
  if (logHighest_) records.push_back({JournalKind::Waive, *logHighest_, {}});
  records.push_back({JournalKind::Start, next, {}});
  std::string lines;
  for (const production::JournalRecord& record : records) lines += production::JournalLine(record);
  if (!world_.AppendJournal(lines)) return false;
  for (const production::JournalRecord& record : records) production::ApplyJournalRecord(journal_, record);
  return true;
}

ProductionBook::Preparation ProductionRuns::Prepare(const WriteRequest& request) {
  Preparation preparation;
  // A run of this USBasp that was never finished is not waited for any more.
  flying_.erase(request.usbasp);
  // A hand edit of config.ini since the last run counts.
  Reload();
  if (!settings_.enabled) return preparation;

  Flying run;
  run.entry.mcu = world_.Utf8Of(request.entry);
  run.entry.programFile = world_.Utf8Of(request.flashFile);
  run.entry.programSha256 = world_.HashOf(request.flashFile);
  run.programFile = request.flashFile;
  run.entry.eepromFile = world_.Utf8Of(request.eepromFile);
  run.entry.usbasp = world_.Utf8Of(request.usbasp);
  if (!PrepareFuses(request, preparation, run.entry)) return preparation;
  if (WritesSerial()) {
    if (!PrepareSerial(request, preparation, run.entry)) return preparation;
  } else {
    run.entry.eepromSha256 = world_.HashOf(request.eepromFile);
  }

  // Before anything is written, the run's line waits on the disk as 未知: a
  // run that dies with the program is in the log after the next start.
  production::LogEntry waiting = run.entry;
  waiting.time = world_.LocalTime();
  waiting.result = production::RunResult::Unknown;
  run.line = production::FormatLogLine(waiting);
  const std::optional<std::uint64_t> serial = run.entry.serial;
  flying_[request.usbasp] = std::move(run);
  if (!KeepWaitingLines()) {
    flying_.erase(request.usbasp);
    if (serial) Journal(JournalKind::Kept, *serial);
    preparation = Preparation();
    preparation.refusal = world_.Text(IDS_PROD_LINE_NOT_KEPT);
    return preparation;
  }
  return preparation;
}

std::string ProductionRuns::FuseOperations() const {
  if (!settings_.enabled) return std::string();
  std::string ops;
  if (settings_.writeFuses) ops = fuses::FuseListOperations(settings_.fuses);
  // Last: once set, nothing else could be verified.
  if (settings_.lockAfter) ops += " -U lock:w:" + fuses::ByteText(settings_.lockValue) + ":m";
  return ops;
}

bool ProductionRuns::PrepareFuses(const WriteRequest& request, Preparation& preparation, production::LogEntry& run) {
  // Every chip must be the part picked and read back: no -F, no -V.
  if (programmer::FindEntryOverride(request.entry, mbcs::IsLeadByteCp936) != programmer::EntryOverride::None) {
    preparation.refusal = world_.Text(IDS_ENTRY_OVERRIDE);
    return false;
  }
  if (!settings_.writeFuses && !settings_.lockAfter) return true;
  if (fuseError_) {
    preparation.refusal = KeyRefusal(*fuseError_);
    return false;
  }
  const std::string part = programmer::EntryPart(request.entry, mbcs::IsLeadByteCp936);
  if (settings_.writeFuses) {
    // No one confirms each chip: only values stored for this part that leave it programmable over ISP go into all
    // of them.
    const fuses::ProductionFuseCheck check = fuses::CheckProductionFusesFor(part, settings_.fusesPart, settings_.fuses);
    const std::string why = ProductionFuseProblemText(
        [this](unsigned id, const std::vector<std::string>& args) { return world_.Text(id, args); }, check, part);
    if (!why.empty()) {
      preparation.refusal = world_.Text(IDS_PROD_FUSES_REFUSED, {settings_.fusesText, why});
      return false;
    }
    run.fuses = fuses::FuseListText(settings_.fuses);
  }
  if (settings_.lockAfter) {
    // The lock only after the program has been written and verified in the same run.
    if (request.flashFile.empty()) {
      preparation.refusal = world_.Text(IDS_PROD_LOCK_NEEDS_PROGRAM);
      return false;
    }
    const fuses::ProductionLockCheck lock = fuses::CheckProductionLock(fuses::FindFusePart(part), settings_.lockValue);
    if (lock.problem != fuses::ProductionLockProblem::None) {
      preparation.refusal =
          world_.Text(lock.problem == fuses::ProductionLockProblem::UnknownPart ? IDS_PROD_LOCK_UNKNOWN_PART
                                                                                : IDS_PROD_LOCK_REFUSED,
                      {fuses::ByteText(settings_.lockValue), part, fuses::ByteText(lock.fitting)});
      return false;
    }
    run.lock = fuses::ByteText(settings_.lockValue);
  }
  return true;
}

bool ProductionRuns::PrepareSerial(const WriteRequest& request, Preparation& preparation, production::LogEntry& run) {
  if (serialError_) {
    preparation.refusal = KeyRefusal(*serialError_);
    return false;
  }
  if (const std::optional<std::string> refusal = JournalRefusal()) {
    preparation.refusal = *refusal;
    return false;
  }
  // A mark config.ini still holds from an older Burnlark is spent first.
  SpendLegacyMark();
  if (settings_.serial.inFlight) {
    preparation.refusal = world_.Text(IDS_PROD_MARK_NOT_KEPT);
    return false;
  }

  // The image and its hash come from the same bytes, read once.
  production::EepromImage image;
  if (!request.eepromFile.empty()) {
    std::string refusal;
    const std::optional<std::string> bytes = world_.ReadEepromFile(request.eepromFile, refusal);
    if (!bytes) {
      preparation.refusal = refusal;
      return false;
    }
    run.eepromSha256 = production::Sha256Hex(production::Sha256Of(*bytes));
    production::HexReadResult read = production::ReadIntelHex(*bytes);
    if (read.error) {
      preparation.refusal = HexErrorText(world_, *read.error);
      return false;
    }
    image = std::move(read.image);
  }

  // The part's own EEPROM, as avrdude.conf beside the program gives it; without the file, 64 KB.
  const programmer::AvrdudeConf* conf = world_.Parts();
  const std::string part = programmer::EntryPart(request.entry, mbcs::IsLeadByteCp936);
  const programmer::AvrPart* found = conf ? conf->FindPart(part) : nullptr;
  if (found && found->eepromSize && *found->eepromSize > 0 &&
      std::uint64_t{settings_.serialAddress} + settings_.serialFormat.width > *found->eepromSize) {
    preparation.refusal = world_.Text(
        IDS_PROD_SERIAL_PAST_PART_EEPROM,
        {production::SerialAddressText(settings_.serialAddress), numtext::Decimal(settings_.serialFormat.width), part,
         numtext::Decimal(*found->eepromSize), production::SerialAddressText(*found->eepromSize - 1)});
    return false;
  }

  const production::NextSerial next = Next();
  if (!next.serial) {
    preparation.refusal = KeyRefusal({production::kKeySerialNext, production::SettingFault::Missing, ""});
    return false;
  }
  const std::uint64_t serial = *next.serial;
  if (next.lowered) {
    // Taken only when confirmed in 量产设置, where the used range is shown.
    preparation.notice =
        world_.Text(IDS_PROD_LOWER_NEXT_IGNORED,
                    {numtext::Decimal(settings_.serial.next), numtext::Decimal(next.floor), numtext::Decimal(serial)});
  }
  switch (production::PlaceSerial(image, settings_.serialAddress, serial, settings_.serialFormat)) {
    case production::SerialPlacement::Placed:
      break;
    case production::SerialPlacement::DoesNotFit:
      preparation.refusal = world_.Text(IDS_PROD_SERIAL_DOES_NOT_FIT,
                                        {numtext::Decimal(serial), production::SerialFormatText(settings_.serialFormat),
                                         numtext::Decimal(production::MaxSerialOf(settings_.serialFormat))});
      return false;
    case production::SerialPlacement::OutsideEeprom:
      preparation.refusal = world_.Text(
          IDS_PROD_SERIAL_PAST_EEPROM,
          {production::SerialAddressText(settings_.serialAddress), numtext::Decimal(settings_.serialFormat.width)});
      return false;
    case production::SerialPlacement::OverUserData:
      preparation.refusal =
          world_.Text(IDS_PROD_SERIAL_OVER_DATA,
                      {production::SerialAddressText(settings_.serialAddress),
                       production::SerialAddressText(settings_.serialAddress + settings_.serialFormat.width - 1),
                       request.eepromFile});
      return false;
  }

  const std::string hex = production::WriteIntelHex(image);
  const std::string notWritten =
      request.usbasp.empty() ? world_.WriteSerialImage(hex) : world_.WriteSerialImageFor(hex, request.usbasp);
  if (!notWritten.empty()) {
    preparation.refusal = notWritten;
    return false;
  }

  // The mark must be on disk before avrdude starts: a run that dies then
  // leaves it behind, and the next start spends the number.
  if (!Journal(JournalKind::Mark, serial)) {
    preparation.refusal = world_.Text(IDS_PROD_MARK_NOT_KEPT);
    return false;
  }
  run.serial = serial;
  preparation.serial = serial;
  return true;
}

std::string ProductionRuns::Finish(const RunBooking& outcome) {
  const auto found = flying_.find(outcome.usbasp);
  if (found == flying_.end()) return std::string();
  std::string problem;
  production::RunResult result = outcome.result;
  const std::string programFile = found->second.programFile;
  production::LogEntry entry = std::move(found->second.entry);
  // The program file as it reads after the run: rebuilt meanwhile, no one
  // knows which bytes avrdude wrote, and the log's hash would be of others.
  const bool programChanged = result != production::RunResult::NotWritten && !programFile.empty() &&
                              world_.HashOf(programFile) != entry.programSha256;
  if (programChanged && result != production::RunResult::Failed) result = production::RunResult::Unknown;
  const bool succeeded = result == production::RunResult::Succeeded;
  const bool uncertain = result == production::RunResult::Unknown;

  entry.time = world_.LocalTime();
  entry.result = result;
  entry.exitStatus = outcome.exitStatus;
  entry.milliseconds = outcome.milliseconds;
  if (outcome.firstFailure) entry.failure = production::KnownFailureShortName(*outcome.firstFailure);
  if (programChanged) {
    entry.failure = production::kProgramChangedName;
    problem = world_.Text(IDS_PROD_PROGRAM_CHANGED, {programFile});
  }
  // The line replaces the run's 未知 in the waiting file first, then goes to
  // the log, before the mark is cleared: a crash at any point leaves the
  // chip in the log once.
  std::string line = production::FormatLogLine(entry);
  found->second.line = line;
  KeepWaitingLines();
  flying_.erase(found);
  pending_.Add(std::move(line));
  FlushPendingLog();

  // Reloaded for the counts a hand edit may have changed meanwhile.
  Reload();
  if (entry.serial) {
    // A chip that may hold the serial has spent it, whether or not it works.
    // A failure of a serial run is booked Failed only when it surely wrote nothing.
    const bool mayBeInChip = succeeded || uncertain;
    if (!Journal(mayBeInChip ? JournalKind::Spent : JournalKind::Kept, *entry.serial)) {
      problem = world_.Text(mayBeInChip ? IDS_PROD_BOOK_NOT_KEPT : IDS_PROD_BOOK_NOT_KEPT_UNWRITTEN,
                            {numtext::Decimal(*entry.serial)});
    }
    // config.ini shows the next serial; the journal is what counts.
    if (const auto next = Next().serial) {
      settings_.serial.next = *next;
      world_.WriteSettings({{production::kKeySerialNext, numtext::Decimal(*next)}}, false);
      asked_ = next;
    }
  }
  if (succeeded) ++settings_.succeeded;
  // The chip of an uncertain run must be written again: a failure to the operator.
  if (result == production::RunResult::Failed || uncertain) ++settings_.failed;
  world_.WriteSettings(production::CountValues(settings_.succeeded, settings_.failed), false);

  if (settings_.sound) PlayResultSound(succeeded);
  return problem;
}

void ProductionRuns::PassOver(const WriteRequest& request) {
  if (!settings_.enabled) return;
  production::LogEntry entry;
  entry.time = world_.LocalTime();
  entry.mcu = world_.Utf8Of(request.entry);
  entry.programFile = world_.Utf8Of(request.flashFile);
  entry.eepromFile = world_.Utf8Of(request.eepromFile);
  entry.usbasp = world_.Utf8Of(request.usbasp);
  entry.result = production::RunResult::WrongChip;
  entry.failure = production::KnownFailureShortName(programmer::KnownFailure::WrongChip);
  if (settings_.sound) PlayResultSound(false);
  AppendLog(entry);
}

void ProductionRuns::Withdraw(const WriteRequest& request) {
  const auto found = flying_.find(request.usbasp);
  if (found == flying_.end()) return;
  const std::optional<std::uint64_t> serial = found->second.entry.serial;
  flying_.erase(found);
  // The waiting line goes first: a crash between the two leaves the serial spent, never twice.
  KeepWaitingLines();
  if (serial) Journal(JournalKind::Kept, *serial);
}

void ProductionRuns::SoundAlarm() {
  if (settings_.enabled && settings_.sound) world_.Play(ProductionWorld::Sound::Alarm);
}

void ProductionRuns::PlayResultSound(bool succeeded) {
  world_.Play(succeeded ? ProductionWorld::Sound::Success : ProductionWorld::Sound::Failure);
}

void ProductionRuns::AppendLog(const production::LogEntry& entry) {
  pending_.Add(production::FormatLogLine(entry));
  FlushPendingLog();
}

void ProductionRuns::FlushPendingLog() {
  if (!pending_.empty()) world_.WriteLog(pending_);
  KeepWaitingLines();
}

bool ProductionRuns::KeepWaitingLines() {
  std::string lines = pending_.Joined();
  for (const auto& run : flying_) lines += run.second.line;
  return world_.KeepWaiting(lines);
}

}  // namespace line
