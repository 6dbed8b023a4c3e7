// Which serial the next chip gets, kept so that no serial lands in two chips
// even when a run dies halfway (a power cut, a crash, a logoff). The caller
// writes the book to config.ini after every step, before it goes on.
#pragma once

#include <cstdint>
#include <optional>

namespace production {

struct SerialBook {
  std::uint64_t next = 0;                 // SerialNext
  std::uint64_t step = 1;                 // SerialStep, at least 1
  std::optional<std::uint64_t> inFlight;  // SerialInFlight: a serial whose run has not ended
  bool operator==(const SerialBook& other) const {
    return next == other.next && step == other.step && inFlight == other.inFlight;
  }
};

// Before a run: the serial it writes (`next`) is marked in flight.
SerialBook MarkInFlight(const SerialBook& book);

// After a verified success: the number moves on by the step from the serial
// that was written (the mark, or `next` when there is none), and the mark goes.
// A `next` that no longer equals the mark was changed on purpose while the run
// went on and is kept.
SerialBook AfterSuccess(const SerialBook& book);

// After a failure known to come before the EEPROM write: the mark goes and the
// number stays, so the retry or the next chip gets it. A run that may have
// begun writing the EEPROM spends its serial as a success does.
SerialBook AfterFailure(const SerialBook& book);

struct StartUpRecovery {
  SerialBook book;
  // The serial that was in flight when the program last stopped: no one knows
  // whether a chip holds it, so it is never written again; log it as unknown.
  std::optional<std::uint64_t> unknown;
};

// At start-up, a mark left in flight is skipped: when `next` still equals it,
// `next` moves on by the step; a `next` already past it (the success was
// booked but the mark not yet cleared) or set elsewhere stays. Either way the
// mark goes and is reported. A book without a mark comes back unchanged.
StartUpRecovery RecoverAtStartUp(const SerialBook& book);

}  // namespace production
