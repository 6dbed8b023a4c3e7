// The serial book's own file beside the program: an append-only journal of
// what happened to each serial, one checked line a record, flushed before the
// run it allows. config.ini only asks for a serial (SerialNext); the journal
// says which ones may already be in a chip, so that a config.ini saved from
// an old copy, a restored backup or a deleted config.ini cannot hand one out
// again. It also names the bench it belongs to, so that a folder copied to
// another PC does not go on with the same numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace production {

// Where a journal is kept: the PC and the folder, as Windows names them
// whatever spelling of the path was used to get there.
struct BenchIdentity {
  std::string computer;  // UTF-8
  std::uint32_t volume = 0;
  std::string folder;  // UTF-8, the folder's final path
  bool operator==(const BenchIdentity& other) const {
    return computer == other.computer && volume == other.volume && folder == other.folder;
  }
};

enum class JournalKind {
  Bench,  // the bench that writes the records after it
  Start,  // the operator set the next serial below what was used, or gave a new bench its range
  Waive,  // the log's serials up to `serial` no longer count (they were before the Start that follows)
  Mark,   // the serial is about to go into a chip: flushed before the run starts
  Spent,  // the serial may be in a chip, and is never handed out again
  Kept,   // the run ended before anything was written: the serial is free again
};

struct JournalRecord {
  JournalKind kind = JournalKind::Mark;
  std::uint64_t serial = 0;  // all but Bench
  BenchIdentity bench;       // Bench
};

// One record as a line of the file, with its check, ending in CR LF.
std::string JournalLine(const JournalRecord& record);

// The serials one bench used, from its Bench record to the next.
struct UsedRange {
  BenchIdentity bench;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

struct JournalState {
  std::optional<BenchIdentity> bench;  // the last Bench record
  // The serials that may be in a chip since the last Start: none below the next one handed out.
  std::optional<std::uint64_t> highestUsed;
  std::optional<std::uint64_t> start;  // the last Start record
  // Marks with no Spent or Kept after them, oldest first: several USBasps
  // write at once, each with its own serial. `inFlight` is the latest.
  std::vector<std::uint64_t> flying;
  std::optional<std::uint64_t> inFlight;
  std::uint64_t waivedLogUpTo = 0;  // with `logWaived`
  bool logWaived = false;
  // The last line was cut short (a power cut mid-write), or the file does not
  // end its last line: what it said is not known.
  bool tornEnd = false;
  std::vector<UsedRange> ranges;  // every bench's, oldest first, from the whole file
  bool empty = true;              // no good record at all
};

// What one record changes, as reading the file would take it; for a record
// just appended. (A mark still in flight counts as used only when read back.)
void ApplyJournalRecord(JournalState& state, const JournalRecord& record);

// Reads the whole journal. Damaged lines before the last are passed over: each
// was followed by the records written when it was found.
JournalState ReadJournal(std::string_view text);

// The serial the next chip gets: what config.ini asks for (`asked`; none when
// its SerialNext cannot be read), but never at or below a serial that may be
// in a chip, in the journal or in the log (`logHighest`, unless waived), and
// above every serial in flight.
// `lowered` tells that config.ini asked for less, which is not taken.
struct NextSerial {
  std::optional<std::uint64_t> serial;  // none: nothing to go on (no journal history, no SerialNext)
  bool lowered = false;
  std::uint64_t floor = 0;  // with `lowered`: the least serial allowed
};
NextSerial NextSerialOf(const JournalState& journal, std::optional<std::uint64_t> asked, std::uint64_t step,
                        std::optional<std::uint64_t> logHighest);

// What must be appended when the journal is opened: each run that never
// ended (its Mark alone, or a torn last record, which may have been a Mark)
// spends the serial it may have written. `pending` is the serial NextSerialOf
// gives now, which a torn Mark was for. Empty when nothing is to be done.
struct JournalRecovery {
  std::string append;                   // the lines, after a CR LF when the file ends torn
  std::optional<std::uint64_t> spent;   // the highest serial given up
  std::vector<std::uint64_t> spentAll;  // every serial given up
};
JournalRecovery RecoverJournal(const JournalState& journal, std::optional<std::uint64_t> pending);

// The highest serial in the log's lines (写芯片记录.csv, whole) that may be in
// a chip: of any result but 失败 and 未写入, which the book keeps only for runs
// that surely wrote nothing.
std::optional<std::uint64_t> HighestLoggedSerial(std::string_view log);

}  // namespace production
