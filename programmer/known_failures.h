// Recognises the failures in avrdude's text that a beginner needs explained.
// A wording counts wherever it stands in a line (that is how the prefixes of all
// versions are covered), so a file name that holds one would count as well.
#pragma once
#include <string>
#include <string_view>
#include <vector>
namespace programmer {
enum class KnownFailure {
  NoUsbDevice,       // USBasp not found: cable or driver (Zadig, WinUSB/libusbK)
  OldFirmwareIds,    // "found USB device USBasp with old VID/PID": old USBasp firmware
  TargetNoAnswer,    // "program enable: target does not answer" / "initialization failed, rc=-1"
  InvalidSignature,  // "Yikes!  Invalid device signature": no chip answering
  WrongChip,         // "expected signature for X is .." with a device signature of another part
  VerifyError,       // "verification error" / "verification mismatch"
  FileNotReadable,   // "file x.hex is not readable" / "can't open input file"
  UnknownPart,       // "AVR part xyz not found": the MCU entry is no part name avrdude knows
  ConfigUnreadable,  // "unable to process system wide configuration file": avrdude.conf missing
  // "cannot open USB device: ..." and then "cannot find USB device": a USBasp is there but
  // another program holds it (WinUSB lets one open it). Told instead of NoUsbDevice.
  ProgrammerBusy,
};
struct FailureFinding {
  KnownFailure kind;
  // WrongChip: the part avrdude names for the chip it found ("t2313"), when it names one;
  // otherwise empty. Only [A-Za-z0-9_ ,.+-], at most 40 bytes: safe to show as it is.
  std::string detail;
};
// The known failures that `output` (the tool's text, any bytes) tells of: each kind at most once,
// in the order of first appearance. Case-insensitive, with or without avrdude's prefixes,
// wordings of avrdude 6.x, 7.x and 8.x. "cannot set sck period" is never a finding.
std::vector<FailureFinding> FindKnownFailures(std::string_view output);
}  // namespace programmer
