// The serial journal and the log from any bytes (a torn write, a disk that
// returns garbage, a hand edit): reading never fails, and what a good record
// appended after them says is always taken, so the book can go on.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "production/serial_journal.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::uint64_t serial = input.ConsumeIntegral<std::uint64_t>();
  const std::string text = input.ConsumeRemainingBytesAsString();
  const production::JournalState state = production::ReadJournal(text);
  production::HighestLoggedSerial(text);

  // A recovery appended after any damage ends the tear; a Spent after it counts.
  const production::JournalRecovery recovery = production::RecoverJournal(state, serial);
  const std::string mended = text + recovery.append;
  FUZZ_CHECK(!production::ReadJournal(mended).tornEnd);
  const production::JournalState after = production::ReadJournal(
      mended + (mended.size() >= 2 && mended.compare(mended.size() - 2, 2, "\r\n") == 0 ? "" : "\r\n") +
      production::JournalLine({production::JournalKind::Spent, serial, {}}));
  FUZZ_CHECK(after.highestUsed && *after.highestUsed >= serial);
  FUZZ_CHECK(!after.tornEnd);
  // The next serial is never one that may be in a chip.
  const production::NextSerial next = production::NextSerialOf(after, serial, 1, std::nullopt);
  FUZZ_CHECK(!next.serial || *next.serial > serial || serial == UINT64_MAX);
  return 0;
}
