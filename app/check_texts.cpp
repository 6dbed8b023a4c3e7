/*
 * Words the outcome of a chip check, once as text appended to the tool's output and once as a
 * short status line. Both public functions test in the same order: a hang first, then a run that
 * did not exit, and only then the verdict, so the two places tell the same story. The verdict
 * arrives already judged; the code here chooses strings for it and adds help where the tool's own
 * message would not be enough.
 */
#include "app/check_texts.h"

#include "base/number_text.h"
#include "resources/resource.h"
#include "winfw/app.h"

namespace {

using programmer::ChipCheck;
using Kind = line::CheckVerdict::Kind;
using Tone = winfw::StatusText::Tone;

// None shares identify's name, so each value of the enum gives a string that can be loaded.
UINT ActionNameId(ChipCheck check) {
  switch (check) {
    case ChipCheck::ReadBack:
      return IDS_ACTION_READ;
    case ChipCheck::Verify:
      return IDS_ACTION_VERIFY;
    case ChipCheck::Erase:
      return IDS_ACTION_ERASE;
    case ChipCheck::Identify:
    case ChipCheck::None:
      break;
  }
  return IDS_ACTION_IDENTIFY;
}

std::string ActionName(ChipCheck check) { return winfw::LoadResourceString(ActionNameId(check)); }

// A memory without a string of its own is shown under the name it came with.
std::string MemoryName(const std::string& memory) {
  if (memory == "flash") return winfw::LoadResourceString(IDS_MEMORY_FLASH);
  if (memory == "eeprom") return winfw::LoadResourceString(IDS_MEMORY_EEPROM);
  return memory;
}

// Pads to two digits: 10 becomes "0x0A".
std::string Byte(std::uint8_t value) { return "0x" + numtext::Hex(value, 2); }

// The result line of a run that ended by itself and was judged.
std::string ResultLine(const programmer::RunOutcome& outcome, const CheckShown& shown) {
  const line::CheckVerdict& verdict = shown.verdict;
  // The "?" can show up only in the line for a passed identify; the line for another chip is used
  // only when there is a signature.
  const std::string signature = verdict.signature ? SignatureText(*verdict.signature) : std::string("?");
  switch (verdict.kind) {
    case Kind::Passed:
      switch (shown.check) {
        case ChipCheck::ReadBack:
          // The chip may have been read well and the files still not kept. The reason then takes
          // the place of the success line, which would name files that are not there.
          if (!shown.keepFailure.empty()) return shown.keepFailure;
          return winfw::FormatResourceStrings(IDS_READ_SUCCESS, {shown.flashSaved, shown.eepromSaved});
        case ChipCheck::Verify:
          return winfw::LoadResourceString(IDS_VERIFY_PASSED);
        case ChipCheck::Erase:
          return winfw::LoadResourceString(IDS_ERASE_DONE);
        case ChipCheck::Identify:
        case ChipCheck::None:
          return winfw::FormatResourceStrings(IDS_IDENTIFY_SAME, {shown.entry, signature});
      }
      break;
    case Kind::Locked:
      return winfw::FormatResourceString(IDS_READ_LOCKED, Byte(verdict.lock.value_or(0)));
    case Kind::NoLock:
      return winfw::LoadResourceString(IDS_READ_NO_LOCK);
    case Kind::Mismatch:
      // A verdict of this kind must carry its `mismatch`, which is read here without a test. The
      // address is padded to four digits, so 0x1F0 shows as 0x01F0.
      return winfw::FormatResourceStrings(
          IDS_VERIFY_MISMATCH, {MemoryName(verdict.mismatch->memory), "0x" + numtext::Hex(verdict.mismatch->address, 4),
                                Byte(verdict.mismatch->chip), Byte(verdict.mismatch->file)});
    case Kind::Failed:
      break;
  }
  // An identify that failed but did read a real signature has found a different chip, and says so.
  // A blank signature counts as no answer and falls through to the plain failure with the exit
  // status.
  if (shown.check == ChipCheck::Identify && verdict.signature && !programmer::IsBlankSignature(*verdict.signature)) {
    return winfw::FormatResourceStrings(IDS_IDENTIFY_OTHER, {signature, shown.entry});
  }
  return winfw::FormatResourceStrings(IDS_CHECK_FAILED,
                                      {ActionName(shown.check), numtext::ExitStatus(outcome.exitCode)});
}

}  // namespace

std::string SignatureText(const programmer::DeviceSignature& signature) {
  return numtext::Hex(signature[0], 2) + " " + numtext::Hex(signature[1], 2) + " " + numtext::Hex(signature[2], 2);
}

std::size_t AppendCheckResult(std::string& output, const programmer::RunOutcome& outcome, line::Millis hungMs,
                              const CheckShown& shown) {
  // Closes an unfinished last line before the blank one, so the result never sticks to the tool's
  // text. For "abc" the output becomes "abc", two line ends, and the returned offset is 7.
  if (!output.empty() && output.back() != '\n') output += "\r\n";
  output += "\r\n";
  const std::size_t resultAt = output.size();
  if (hungMs) {
    // Rounds to the nearest second: 60499 ms reads as 60 and 60500 ms as 61.
    output += winfw::FormatResourceStrings(IDS_CHECK_HUNG,
                                           {ActionName(shown.check), numtext::Decimal((hungMs + 500) / 1000)});
  } else if (outcome.ending != programmer::RunOutcome::Ending::Exited) {
    output += winfw::LoadResourceString(IDS_RESULT_TOOL_STILL_RUNS);
  } else {
    output += ResultLine(outcome, shown);
  }
  output += "\r\n";
  // This looks at the verdict and not at the ending, so the caller must give a hung or unfinished
  // read a kind other than Passed for the note to appear.
  if (shown.check == ChipCheck::ReadBack && shown.verdict.kind != Kind::Passed) {
    output += winfw::LoadResourceString(IDS_READ_FILES_UNCHANGED) + "\r\n";
  }
  if (shown.verdict.kind == Kind::Locked) output += "\r\n" + winfw::LoadResourceString(IDS_HELP_CHIP_LOCKED) + "\r\n";
  if (shown.verdict.kind == Kind::Mismatch) {
    output += "\r\n" + winfw::LoadResourceString(IDS_HELP_VERIFY_MISMATCH) + "\r\n";
  }
  // A locked chip's read may fail for its own reasons; the lock says it all.
  // A verify error's help asks for another write, which a verify's
  // difference says better; a chip of another part is what identify is for.
  if (shown.verdict.kind == Kind::Locked) return resultAt;
  if (shown.check == ChipCheck::Identify && shown.verdict.signature) {
    AppendHelp(output, outcome, {programmer::KnownFailure::VerifyError, programmer::KnownFailure::WrongChip});
  } else {
    AppendHelp(output, outcome, {programmer::KnownFailure::VerifyError});
  }
  return resultAt;
}

StatusLine CheckStatus(const programmer::RunOutcome& outcome, line::Millis hungMs, const CheckShown& shown) {
  const std::string action = ActionName(shown.check);
  // Nonzero means the run was stopped for its silence. It goes first because the exit such a run
  // ends with says nothing about the chip.
  if (hungMs) {
    return {winfw::FormatResourceString(IDS_STATUS_CHECK_FAILED, action) + " · " +
                winfw::LoadResourceString(IDS_SHORT_TOOL_HUNG),
            Tone::Bad};
  }
  if (outcome.ending != programmer::RunOutcome::Ending::Exited) {
    return {winfw::LoadResourceString(IDS_STATUS_STILL_RUNS), Tone::Neutral};
  }
  const line::CheckVerdict& verdict = shown.verdict;
  switch (verdict.kind) {
    case Kind::Passed:
      // Leaves the switch for the failure line at the end: a read whose files could not take their
      // names must not show as done.
      if (shown.check == ChipCheck::ReadBack && !shown.keepFailure.empty()) break;
      if (shown.check == ChipCheck::Identify) {
        return {winfw::FormatResourceString(IDS_STATUS_IDENTIFIED, shown.entry), Tone::Good};
      }
      return {winfw::LoadResourceString(shown.check == ChipCheck::ReadBack ? IDS_STATUS_READ_DONE
                                        : shown.check == ChipCheck::Verify ? IDS_STATUS_VERIFY_PASSED
                                                                           : IDS_STATUS_ERASED),
              Tone::Good};
    case Kind::Locked:
      return {winfw::LoadResourceString(IDS_STATUS_READ_LOCKED), Tone::Bad};
    case Kind::Mismatch:
      return {
          winfw::FormatResourceString(IDS_STATUS_VERIFY_MISMATCH, "0x" + numtext::Hex(verdict.mismatch->address, 4)),
          Tone::Bad};
    // A missing lock byte has its own result line in the output but only the general failure here.
    case Kind::NoLock:
    case Kind::Failed:
      break;
  }
  // A chip of another part answered: that is what identify looks for, no failure.
  if (shown.check == ChipCheck::Identify && verdict.signature && !programmer::IsBlankSignature(*verdict.signature)) {
    return {winfw::FormatResourceString(IDS_STATUS_SIGNATURE, SignatureText(*verdict.signature)), Tone::Neutral};
  }
  return {winfw::FormatResourceString(IDS_STATUS_CHECK_FAILED, action) + ShortFailureName(outcome), Tone::Bad};
}
