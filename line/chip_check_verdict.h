// What a read-back, verify, erase or identify run found, from its exit and
// its output. A read whose lock byte forbids reading is never a success: the
// chip then hands out bytes that are not its own, and files of them would pass
// for a backup.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "programmer/chip_check.h"
#include "programmer/device_signature.h"
#include "programmer/run_engine.h"

namespace line {

struct CheckVerdict {
  enum class Kind {
    Passed,    // read and readable, verified equal, erased, identified as the part picked
    Failed,    // the run failed; its findings say why
    Locked,    // ReadBack: the lock bits forbid reading; no file may be kept
    NoLock,    // ReadBack: avrdude exited well but printed no lock byte: nothing shows the read is real
    Mismatch,  // Verify: `mismatch` names the first difference
  };
  Kind kind = Kind::Failed;
  std::optional<std::uint8_t> lock;                      // ReadBack: the lock byte as read
  std::optional<programmer::VerifyMismatch> mismatch;    // Verify
  std::optional<programmer::DeviceSignature> signature;  // any run that printed the chip's signature
};

// `part`: avrdude's id of the part the run used, which places the lock bits.
CheckVerdict JudgeCheck(programmer::ChipCheck check, const programmer::RunOutcome& outcome, std::string_view output,
                        std::string_view part);

}  // namespace line
