/*
 * Turns a finished run's outcome and printed text into one verdict, with the evidence beside it.
 * The signature is looked for whatever the check was. A read-back lets the lock byte outrank the
 * exit, a verify lets a good exit outrank a mismatch found in the text, and the other checks go by
 * the outcome alone.
 */
#include "line/chip_check_verdict.h"

#include "fuses/fuse_command.h"
#include "fuses/fuse_table.h"
#include "fuses/lock_reading.h"

namespace line {

CheckVerdict JudgeCheck(programmer::ChipCheck check, const programmer::RunOutcome& outcome, std::string_view output,
                        std::string_view part) {
  using Kind = CheckVerdict::Kind;
  CheckVerdict verdict;
  verdict.signature = programmer::FindDeviceSignature(output);
  switch (check) {
    case programmer::ChipCheck::ReadBack:
      // Without a value here the lock stays empty, and a run that succeeded ends as NoLock, not
      // Passed.
      if (const auto values = fuses::ValuesRead(output, 1)) verdict.lock = values->front();
      // A locked chip is named even when the run failed for another reason:
      // it is why reading it again will not help.
      if (verdict.lock && fuses::LockForbidsReading(fuses::FindFusePart(part), *verdict.lock)) {
        verdict.kind = Kind::Locked;
      } else if (!outcome.Succeeded()) {
        verdict.kind = Kind::Failed;
      } else {
        verdict.kind = verdict.lock ? Kind::Passed : Kind::NoLock;
      }
      break;
    case programmer::ChipCheck::Verify:
      verdict.mismatch = programmer::FindVerifyMismatch(output);
      verdict.kind = outcome.Succeeded() ? Kind::Passed : verdict.mismatch ? Kind::Mismatch : Kind::Failed;
      break;
    case programmer::ChipCheck::None:
    case programmer::ChipCheck::Erase:
    case programmer::ChipCheck::Identify:
      verdict.kind = outcome.Succeeded() ? Kind::Passed : Kind::Failed;
      break;
  }
  return verdict;
}

}  // namespace line
