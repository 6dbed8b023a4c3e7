// The serial keys of config.ini's [Production]: the serial the operator asks
// for next and the step. Which serials may already be in a chip is the
// journal's to say (production/serial_journal.h); SerialInFlight is only read,
// as an older Burnlark left it.
#pragma once

#include <cstdint>
#include <optional>

namespace production {

struct SerialBook {
  std::uint64_t next = 0;                 // SerialNext
  std::uint64_t step = 1;                 // SerialStep, at least 1
  std::optional<std::uint64_t> inFlight;  // SerialInFlight: left by an older Burnlark's run that never ended
  bool operator==(const SerialBook& other) const {
    return next == other.next && step == other.step && inFlight == other.inFlight;
  }
};

}  // namespace production
