#include "production/serial_journal.h"

#include <algorithm>
#include <limits>

#include "base/number_text.h"
#include "production/production_log.h"
#include "production/sha256.h"

namespace production {

namespace {

constexpr std::uint64_t kAnyNumber = std::numeric_limits<std::uint64_t>::max();
constexpr char kHexDigits[] = "0123456789abcdef";

struct KindName {
  JournalKind kind;
  const char* name;
};
constexpr KindName kKindNames[] = {
    {JournalKind::Bench, "bench"}, {JournalKind::Start, "start"}, {JournalKind::Waive, "waive"},
    {JournalKind::Mark, "mark"},   {JournalKind::Spent, "spent"}, {JournalKind::Kept, "kept"},
};

// Names and paths as hex: no blank, quote or line end of theirs can split a record.
std::string HexOf(std::string_view text) {
  std::string hex;
  for (unsigned char c : text) {
    hex += kHexDigits[c >> 4];
    hex += kHexDigits[c & 15];
  }
  return hex.empty() ? "-" : hex;
}

std::optional<std::string> TextOfHex(std::string_view hex) {
  if (hex == "-") return std::string();
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string text;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const auto byte = numtext::ParseHexOrDecimal("0x" + std::string(hex.substr(i, 2)), 0xFF);
    if (!byte) return std::nullopt;
    text += static_cast<char>(*byte);
  }
  return text;
}

// A record's check: the start of the SHA-256 of its text, which a torn or garbled line fails.
std::string CheckOf(std::string_view body) { return Sha256Hex(Sha256Of(body)).substr(0, 12); }

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

std::optional<JournalRecord> ParseLine(std::string_view line) {
  const std::size_t hash = line.rfind(" #");
  if (hash == std::string_view::npos) return std::nullopt;
  const std::string_view body = line.substr(0, hash);
  if (line.substr(hash + 2) != CheckOf(body)) return std::nullopt;
  const std::vector<std::string_view> words = Words(body);
  if (words.empty()) return std::nullopt;
  JournalRecord record;
  const auto kind =
      std::find_if(std::begin(kKindNames), std::end(kKindNames), [&](const KindName& k) { return words[0] == k.name; });
  if (kind == std::end(kKindNames)) return std::nullopt;
  record.kind = kind->kind;
  if (record.kind == JournalKind::Bench) {
    if (words.size() != 4) return std::nullopt;
    const auto computer = TextOfHex(words[1]);
    const auto volume = numtext::ParseHexOrDecimal("0x" + std::string(words[2]), 0xFFFFFFFF);
    const auto folder = TextOfHex(words[3]);
    if (!computer || !volume || !folder) return std::nullopt;
    record.bench = {*computer, static_cast<std::uint32_t>(*volume), *folder};
    return record;
  }
  if (words.size() != 2) return std::nullopt;
  const auto serial = numtext::ParseDecimal(words[1], kAnyNumber);
  if (!serial) return std::nullopt;
  record.serial = *serial;
  return record;
}

// A serial that may be in a chip: the range of the bench that wrote it grows.
void Use(JournalState& state, std::uint64_t serial) {
  state.highestUsed = std::max(state.highestUsed.value_or(0), serial);
  const BenchIdentity bench = state.bench.value_or(BenchIdentity());
  if (state.ranges.empty() || !(state.ranges.back().bench == bench)) {
    state.ranges.push_back({bench, serial, serial});
    return;
  }
  UsedRange& range = state.ranges.back();
  range.first = std::min(range.first, serial);
  range.last = std::max(range.last, serial);
}

// Past the top the number sticks there: such a serial fits no format, so a
// run stops with a message instead of wrapping round to serials in use.
std::uint64_t Advance(std::uint64_t serial, std::uint64_t step) {
  return step > kAnyNumber - serial ? kAnyNumber : serial + step;
}

}  // namespace

std::string JournalLine(const JournalRecord& record) {
  const auto kind = std::find_if(std::begin(kKindNames), std::end(kKindNames),
                                 [&](const KindName& k) { return record.kind == k.kind; });
  std::string body = kind->name;
  if (record.kind == JournalKind::Bench) {
    body += ' ' + HexOf(record.bench.computer) + ' ' + numtext::Hex(record.bench.volume, 8) + ' ' +
            HexOf(record.bench.folder);
  } else {
    body += ' ' + numtext::Decimal(record.serial);
  }
  return body + " #" + CheckOf(body) + "\r\n";
}

void ApplyJournalRecord(JournalState& state, const JournalRecord& record) {
  state.empty = false;
  switch (record.kind) {
    case JournalKind::Bench:
      state.bench = record.bench;
      break;
    case JournalKind::Start:
      state.start = record.serial;
      state.highestUsed.reset();
      break;
    case JournalKind::Waive:
      state.logWaived = true;
      state.waivedLogUpTo = record.serial;
      break;
    case JournalKind::Mark:
      if (std::find(state.flying.begin(), state.flying.end(), record.serial) == state.flying.end()) {
        state.flying.push_back(record.serial);
      }
      break;
    case JournalKind::Spent:
      Use(state, record.serial);
      state.flying.erase(std::remove(state.flying.begin(), state.flying.end(), record.serial), state.flying.end());
      break;
    case JournalKind::Kept:
      state.flying.erase(std::remove(state.flying.begin(), state.flying.end(), record.serial), state.flying.end());
      break;
  }
  state.inFlight = state.flying.empty() ? std::nullopt : std::optional<std::uint64_t>(state.flying.back());
}

JournalState ReadJournal(std::string_view text) {
  JournalState state;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    const bool lastLine = end == std::string_view::npos || end + 2 >= text.size();
    const std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 2;
    const std::optional<JournalRecord> record = end == std::string_view::npos ? std::nullopt : ParseLine(line);
    if (!record) {
      // A blank line is what the recovery of a torn one leaves after it.
      state.tornEnd = lastLine && !line.empty();
      continue;
    }
    state.tornEnd = false;
    ApplyJournalRecord(state, *record);
  }
  // A serial in flight may be in a chip already.
  for (const std::uint64_t serial : state.flying) Use(state, serial);
  return state;
}

NextSerial NextSerialOf(const JournalState& journal, std::optional<std::uint64_t> asked, std::uint64_t step,
                        std::optional<std::uint64_t> logHighest) {
  if (step == 0) step = 1;
  std::optional<std::uint64_t> floor = journal.start;
  const auto raise = [&floor](std::uint64_t least) { floor = std::max(floor.value_or(0), least); };
  if (journal.highestUsed) raise(Advance(*journal.highestUsed, step));
  // Another USBasp's run holds its serial until it ends.
  for (const std::uint64_t serial : journal.flying) raise(Advance(serial, step));
  if (logHighest && !(journal.logWaived && *logHighest <= journal.waivedLogUpTo)) raise(Advance(*logHighest, step));
  NextSerial next;
  if (!asked) {
    next.serial = floor;
    return next;
  }
  if (floor && *asked < *floor) {
    next.serial = floor;
    next.lowered = true;
    next.floor = *floor;
    return next;
  }
  next.serial = asked;
  return next;
}

JournalRecovery RecoverJournal(const JournalState& journal, std::optional<std::uint64_t> pending) {
  JournalRecovery recovery;
  if (journal.tornEnd) {
    // The torn record stays as it is, on a line of its own, and is passed over from now on.
    recovery.append = "\r\n";
    // With none in flight it was a Mark or nothing. With one in flight it may
    // have been that run's end, or, with several USBasps, the next run's Mark:
    // the pending serial is given up as well, a gap rather than a serial twice.
    if (pending) recovery.spentAll.push_back(*pending);
  }
  for (const std::uint64_t serial : journal.flying) {
    if (std::find(recovery.spentAll.begin(), recovery.spentAll.end(), serial) == recovery.spentAll.end()) {
      recovery.spentAll.push_back(serial);
    }
  }
  std::sort(recovery.spentAll.begin(), recovery.spentAll.end());
  for (const std::uint64_t serial : recovery.spentAll) {
    recovery.append += JournalLine({JournalKind::Spent, serial, {}});
    recovery.spent = serial;
  }
  return recovery;
}

std::optional<std::uint64_t> HighestLoggedSerial(std::string_view log) {
  // The serial is the seventh column, the result the eighth. Fields may be
  // quoted, with doubled quotes and line ends inside.
  constexpr int kSerialColumn = 6, kResultColumn = 7;
  std::optional<std::uint64_t> highest;
  std::optional<std::uint64_t> serial;
  int column = 0;
  bool quoted = false;
  std::string field;
  const auto endField = [&]() {
    if (column == kSerialColumn) serial = numtext::ParseDecimal(field, kAnyNumber);
    // A run that surely wrote nothing (失败, 未写入) left its serial free.
    if (column == kResultColumn && serial && field != RunResultText(RunResult::Failed) &&
        field != RunResultText(RunResult::NotWritten)) {
      highest = std::max(highest.value_or(0), *serial);
    }
    field.clear();
    ++column;
  };
  for (std::size_t i = 0; i < log.size(); ++i) {
    const char c = log[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < log.size() && log[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      endField();
    } else if (c == '\n') {
      endField();
      column = 0;
      serial.reset();
    } else if (c != '\r') {
      field += c;
    }
  }
  endField();
  return highest;
}

}  // namespace production
