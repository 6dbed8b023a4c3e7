/*
 * Turns the outcome of a run into words: long ones for the output area, short ones with a colour
 * tone for the status line. AppendResult and OutcomeStatus test the same things in the same order,
 * a hang first, then a tool that has not exited, then the exit code, so that both places tell the
 * same story. Findings in the outcome choose the help paragraphs and the short failure name
 * through two parallel switches. Nothing is kept between calls; the wording comes from the string
 * resources.
 */
#include "app/run_texts.h"

#include <algorithm>
#include <chrono>

#include "app/fix_offers.h"
#include "base/mbcs_text_win.h"
#include "base/module_path.h"
#include "base/number_text.h"
#include "resources/resource.h"
#include "winfw/app.h"

namespace {

using programmer::KnownFailure;
using Tone = winfw::StatusText::Tone;

// A kind without a case falls through to the last return and is called a verify error, so a new
// KnownFailure needs its own case here and in HelpTextId.
UINT ShortNameId(KnownFailure kind) {
  switch (kind) {
    case KnownFailure::NoUsbDevice:
      return IDS_SHORT_NO_USB_DEVICE;
    case KnownFailure::OldFirmwareIds:
      return IDS_SHORT_OLD_FIRMWARE;
    case KnownFailure::TargetNoAnswer:
      return IDS_SHORT_TARGET_NO_ANSWER;
    case KnownFailure::InvalidSignature:
      return IDS_SHORT_INVALID_SIGNATURE;
    case KnownFailure::WrongChip:
      return IDS_SHORT_WRONG_CHIP;
    case KnownFailure::VerifyError:
      return IDS_SHORT_VERIFY_ERROR;
    case KnownFailure::FileNotReadable:
      return IDS_SHORT_FILE_NOT_READABLE;
    case KnownFailure::UnknownPart:
      return IDS_SHORT_UNKNOWN_PART;
    case KnownFailure::ConfigUnreadable:
      return IDS_SHORT_CONFIG_UNREADABLE;
    case KnownFailure::ProgrammerBusy:
      return IDS_SHORT_PROGRAMMER_BUSY;
  }
  return IDS_SHORT_VERIFY_ERROR;
}

UINT HelpTextId(KnownFailure kind) {
  switch (kind) {
    case KnownFailure::NoUsbDevice:
      return IDS_HELP_NO_USB_DEVICE;
    case KnownFailure::OldFirmwareIds:
      return IDS_HELP_OLD_FIRMWARE;
    case KnownFailure::TargetNoAnswer:
      return IDS_HELP_TARGET_NO_ANSWER;
    case KnownFailure::InvalidSignature:
      return IDS_HELP_INVALID_SIGNATURE;
    case KnownFailure::WrongChip:
      return IDS_HELP_WRONG_CHIP;
    case KnownFailure::VerifyError:
      return IDS_HELP_VERIFY_ERROR;
    case KnownFailure::FileNotReadable:
      return IDS_HELP_FILE_NOT_READABLE;
    case KnownFailure::UnknownPart:
      return IDS_HELP_UNKNOWN_PART;
    case KnownFailure::ConfigUnreadable:
      return IDS_HELP_CONFIG_UNREADABLE;
    case KnownFailure::ProgrammerBusy:
      return IDS_HELP_PROGRAMMER_BUSY;
  }
  return IDS_HELP_VERIFY_ERROR;
}

// Adding 500 before the integer division rounds to the nearest second: 1499 gives 1 and 1500 gives
// 2.
std::string WholeSeconds(line::Millis ms) { return numtext::Decimal((ms + 500) / 1000); }

}  // namespace

// Appends the result and its help to the transcript and returns the offset where the result
// starts, for the caller to keep in view. With "abc" as output, the line is ended, a blank one
// follows, and the offset is 7.
std::size_t AppendResult(std::string& output, const programmer::RunOutcome& outcome, int memories, line::Millis hungMs,
                         RunPurpose purpose) {
  using Ending = programmer::RunOutcome::Ending;
  // The result goes on a line of its own after a blank one.
  if (!output.empty() && output.back() != '\n') output += "\r\n";
  output += "\r\n";
  const std::size_t resultAt = output.size();

  const bool read = purpose == RunPurpose::FuseRead;
  // A nonzero hungMs outranks the ending and exit code, which say nothing useful about a tool that
  // stopped responding. With no memories named, the hang is put down to a poll, unless the purpose
  // is a fuse read.
  if (hungMs && read) {
    output += winfw::FormatResourceString(IDS_FUSE_READ_HUNG, WholeSeconds(hungMs));
  } else if (hungMs) {
    output +=
        winfw::FormatResourceString(memories > 0 ? IDS_RESULT_TOOL_HUNG : IDS_AUTO_POLL_HUNG, WholeSeconds(hungMs));
  } else if (outcome.ending != Ending::Exited) {
    output += winfw::LoadResourceString(IDS_RESULT_TOOL_STILL_RUNS);
  } else if (outcome.exitCode == 0) {
    // With neither name avrdude only reads the signature: a connection test, no write.
    output += winfw::LoadResourceString(memories > 0 ? IDS_RESULT_SUCCESS : IDS_RESULT_NOTHING_WRITTEN);
  } else {
    output += winfw::FormatResourceString(read ? IDS_FUSE_READ_FAILED : IDS_RESULT_FAILURE,
                                          numtext::ExitStatus(outcome.exitCode));
  }
  output += "\r\n";
  if (outcome.ending == Ending::Exited && outcome.endedByQuiet) {
    output += winfw::LoadResourceString(IDS_RESULT_OUTPUT_HELD) + "\r\n";
  }
  // Help depends on the findings alone, so it also follows a hang or a zero exit code if the
  // output held a known failure.
  AppendHelp(output, outcome);
  return resultAt;
}

// Writes one paragraph for each finding, in the order of the list, leaving out the kinds in
// passedOver. A missing USB device also brings the driver text, and a wrong chip names the
// detected one when the finding carries a detail.
void AppendHelp(std::string& output, const programmer::RunOutcome& outcome,
                std::initializer_list<programmer::KnownFailure> passedOver) {
  for (const programmer::FailureFinding& finding : outcome.findings) {
    if (std::find(passedOver.begin(), passedOver.end(), finding.kind) != passedOver.end()) continue;
    output += "\r\n" + winfw::LoadResourceString(HelpTextId(finding.kind)) + "\r\n";
    if (finding.kind == KnownFailure::NoUsbDevice) output += "\r\n" + UsbaspDriverCaseText() + "\r\n";
    if (finding.kind == KnownFailure::WrongChip && !finding.detail.empty()) {
      output += winfw::FormatResourceString(IDS_HELP_DETECTED_CHIP, finding.detail) + "\r\n";
    }
  }
}

// Only the first finding is named, to keep the status line short. The separator is part of the
// returned text, so callers can add it unconditionally: without findings it is empty and leaves no
// stray dot.
std::string ShortFailureName(const programmer::RunOutcome& outcome) {
  if (outcome.findings.empty()) return std::string();
  return " · " + winfw::LoadResourceString(ShortNameId(outcome.findings.front().kind));
}

void AppendStartFailure(std::string& output, unsigned long error) {
  // For a missing tool the program's own folder is shown, which tells the user where to look;
  // other errors get their number and the system's text.
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    const std::string folder = mbcs::FolderOf(winfw::ModuleFileName(), mbcs::IsLeadByteCp936);
    output += "\r\n" + winfw::LoadResourceString(IDS_TOOL_MISSING) + "\r\n" + folder + "\r\n";
  } else {
    // A file that is no program (193), one an antivirus holds (5), ...: the
    // system says best what is wrong, in the user's language.
    output += "\r\n" + winfw::FormatResourceString(IDS_TOOL_START_ERROR, numtext::Decimal(error)) + "\r\n" +
              winfw::SystemErrorText(error) + "\r\n";
  }
}

// Integer division rounds down, so 999 still shows 99% and 100% appears only at 1000.
StatusLine RunningStatus(int permille) {
  return {winfw::FormatResourceString(IDS_STATUS_RUNNING, numtext::Decimal(permille / 10) + "%"), Tone::Plain};
}

// Gives the status line's version of the result. Keep its order of tests in step with
// AppendResult, or the bold line could contradict the text below it. A hang shows its own short
// name in place of the first finding.
StatusLine OutcomeStatus(const programmer::RunOutcome& outcome, int memories, line::Millis hungMs) {
  const std::string seconds =
      numtext::Seconds(std::chrono::duration_cast<std::chrono::milliseconds>(outcome.took).count());
  if (hungMs) {
    return {winfw::FormatResourceString(IDS_STATUS_FAILURE, seconds) + " · " +
                winfw::LoadResourceString(IDS_SHORT_TOOL_HUNG),
            Tone::Bad};
  }
  // No time and no verdict are given here, since the tool has not exited: the tone is neither good
  // nor bad.
  if (outcome.ending != programmer::RunOutcome::Ending::Exited) {
    return {winfw::LoadResourceString(IDS_STATUS_STILL_RUNS), Tone::Neutral};
  }
  // Exit code 0 without any memory is only a connection test, so it must not turn the line to the
  // colour of a written chip.
  if (outcome.exitCode == 0) {
    return {winfw::FormatResourceString(memories > 0 ? IDS_STATUS_SUCCESS : IDS_STATUS_NOTHING_WRITTEN, seconds),
            memories > 0 ? Tone::Good : Tone::Neutral};
  }
  return {winfw::FormatResourceString(IDS_STATUS_FAILURE, seconds) + ShortFailureName(outcome), Tone::Bad};
}

// lastSucceeded matters only while waiting for removal, and passedOverPart only for a wrong chip;
// the other states ignore both.
StatusLine WatchStatus(programmer::ChipWatch::Shown shown, const std::string& passedOverPart, bool lastSucceeded) {
  using Shown = programmer::ChipWatch::Shown;
  switch (shown) {
    case Shown::WaitingForRemoval:
      // The chip just written is still in the socket: its result stays in colour.
      return {winfw::LoadResourceString(IDS_AUTO_WAIT_REMOVAL), lastSucceeded ? Tone::Good : Tone::Bad};
    case Shown::WaitingForChip:
      return {winfw::LoadResourceString(IDS_AUTO_WAIT_CHIP), Tone::Plain};
    case Shown::WrongChip:
      return {winfw::FormatResourceString(IDS_AUTO_WRONG_CHIP, passedOverPart), Tone::Bad};
    case Shown::NoProgrammer:
      return {winfw::LoadResourceString(IDS_AUTO_NO_USBASP), Tone::Bad};
  }
  return {};
}

// Lists, under each name, the code points that code page 936 cannot hold. The message is built as
// wide text because those very characters would be lost in the code page.
std::wstring NotInCodePageMessage(const std::vector<std::wstring>& names) {
  std::wstring message = winfw::LoadResourceStringWide(IDS_NAME_NOT_IN_CODE_PAGE);
  for (const std::wstring& name : names) {
    message += L"\r\n\r\n" + name + L"\r\n" + winfw::LoadResourceStringWide(IDS_UNMAPPABLE_CHARACTERS);
    for (std::size_t pos = 0; pos < name.size();) {
      // The length test keeps the look at the next unit inside the string. A high surrogate
      // without its partner is taken as a single unit.
      const bool pair = pos + 1 < name.size() && IS_HIGH_SURROGATE(name[pos]) && IS_LOW_SURROGATE(name[pos + 1]);
      const std::wstring character = name.substr(pos, pair ? 2 : 1);
      // The position moves on before the continue below; otherwise a character that does fit the
      // code page would be tested forever.
      pos += character.size();
      if (mbcs::ToCp936Exactly(character)) continue;
      // Joins a surrogate pair into one code point: D83D DE00 gives 10000 + (3D << 10 = F400) +
      // 200 = 1F600, all in hex. A single unit is its own code point.
      const unsigned long codePoint =
          pair ? 0x10000 + ((character[0] - 0xD800UL) << 10) + (character[1] - 0xDC00UL) : character[0];
      message += L" U+" + mbcs::ToWide(numtext::Hex(codePoint, 4));
    }
  }
  return message;
}
