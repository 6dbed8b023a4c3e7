// Recognising avrdude's known failures in any bytes.
// Input: the tool's output as it is. Drawn from its end as well: one of
// avrdude's failure messages, below, and how and where to put it into that
// output, where it must then be found.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "programmer/known_failures.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using programmer::FailureFinding;
using programmer::KnownFailure;

bool IsDetailChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ' ' ||
         c == ',' || c == '.' || c == '+' || c == '-';
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// avrdude's messages for the failures a beginner needs explained, as its
// versions print them after their prefixes; each holds one failure's wording.
struct Message {
  KnownFailure kind;
  const char* text;
};
constexpr Message kMessages[] = {
    {KnownFailure::NoUsbDevice,  // 7.x, 8.x
     "cannot find USB device with vid=0x16c0 pid=0x5dc vendor='www.fischl.de' product='USBasp'"},
    {KnownFailure::NoUsbDevice,  // 6.x
     "could not find USB device with vid=0x16c0 pid=0x5dc vendor='www.fischl.de' product='USBasp'"},
    {KnownFailure::NoUsbDevice, "unable to open port usb for programmer usbasp"},  // 8.x
    {KnownFailure::NoUsbDevice, "unable to open programmer usbasp on port usb"},   // 7.1
    {KnownFailure::OldFirmwareIds, "found USB device USBasp with old VID/PID; please update firmware of USBasp"},
    {KnownFailure::OldFirmwareIds,  // 6.x
     "Found USB device \"USBasp\" with old VID/PID! Please update firmware of USBasp!"},
    {KnownFailure::TargetNoAnswer, "program enable: target does not answer (0x01)"},
    {KnownFailure::TargetNoAnswer, "program enable: target doesn't answer. 1 "},  // 6.x
    {KnownFailure::TargetNoAnswer, "initialization failed, rc=-1"},
    {KnownFailure::InvalidSignature, "Yikes!  Invalid device signature."},
    {KnownFailure::WrongChip, "expected signature for AT90S2313 is 1E 91 01"},
    {KnownFailure::VerifyError, "verification error, first mismatch at byte 0x001e"},  // 6.x
    {KnownFailure::VerifyError, "verification error; content mismatch"},               // 6.x
    {KnownFailure::VerifyError, "verification mismatch"},
    {KnownFailure::FileNotReadable, "file missing.hex is not readable: No such file or directory"},
    {KnownFailure::FileNotReadable, "can't open input file missing.hex: No such file or directory"},  // 6.x
    {KnownFailure::FileNotReadable, "cannot open input file missing.hex: No such file or directory"},
    {KnownFailure::UnknownPart, "AVR part xyz not found"},                                        // 7.x, 8.x
    {KnownFailure::UnknownPart, "AVR Part \"xyz\" not found."},                                   // 6.x
    {KnownFailure::ConfigUnreadable, "unable to process system wide configuration file (null)"},  // 7.x
    {KnownFailure::ConfigUnreadable, "error reading system wide configuration file \"avrdude.conf\""},
    {KnownFailure::ConfigUnreadable, "can't open config file \"avrdude.conf\": No such file or directory"},  // 6.x
    // A held USBasp is told by the warning with the failure to find one after it.
    {KnownFailure::ProgrammerBusy,
     "cannot open USB device: Permission denied\navrdude error: cannot find USB device with vid=0x16c0 pid=0x5dc"},
};
// How many kinds there are.
constexpr int kKinds = static_cast<int>(KnownFailure::ProgrammerBusy) + 1;
const char* const kPrefixes[] = {"",
                                 "avrdude: ",
                                 "avrdude: error: ",
                                 "avrdude error: ",
                                 "avrdude.exe: ",
                                 "avrdude main() error: ",
                                 "avrdude usbasp_open() error: ",
                                 "avrdude OS error: "};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One of the messages put into `output` at a place and in a form drawn from
// `provider`; returns it.
Message PutMessage(FuzzedDataProvider& provider, std::string& output) {
  const Message message = provider.PickValueInArray(kMessages);
  std::string text = provider.PickValueInArray(kPrefixes);
  // Letters in any case, blanks as any run of blanks and tabs.
  uint64_t upper = provider.ConsumeIntegral<uint64_t>();
  for (const char* c = message.text; *c; ++c) {
    if (*c == ' ') {
      for (int n = provider.ConsumeIntegralInRange<int>(1, 3); n > 0; --n) text += provider.ConsumeBool() ? ' ' : '\t';
      continue;
    }
    const bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
    text += letter ? static_cast<char>(upper & 1 ? (*c & ~0x20) : (*c | 0x20)) : *c;
    upper = upper >> 1 | upper << 63;
  }
  const std::size_t at = provider.ConsumeIntegralInRange<std::size_t>(0, output.size());
  // A number in a message ends where the digits do: rc=-1 is not rc=-12.
  if (IsDigit(text.back()) && at < output.size() && IsDigit(output[at])) text += ' ';
  output.insert(at, text);
  return message;
}

bool Same(const std::vector<FailureFinding>& a, const std::vector<FailureFinding>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].detail != b[i].detail) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly `size` bytes on the heap, so a read past the end is caught.
  std::unique_ptr<char[]> bytes(new char[size]);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  const std::string_view output(bytes.get(), size);

  const std::vector<FailureFinding> found = programmer::FindKnownFailures(output);
  bool seen[kKinds] = {};
  for (const FailureFinding& f : found) {
    const int kind = static_cast<int>(f.kind);
    FUZZ_CHECK(kind >= 0 && kind < kKinds);
    FUZZ_CHECK(!seen[kind]);  // each kind once
    seen[kind] = true;
    FUZZ_CHECK(f.detail.size() <= 40);
    FUZZ_CHECK(f.detail.empty() || f.kind == KnownFailure::WrongChip);
    for (char c : f.detail) FUZZ_CHECK(IsDetailChar(c));
  }

  // Case does not matter, and the part name keeps the case it has.
  std::vector<FailureFinding> upper = found;
  for (FailureFinding& f : upper) f.detail = Upper(f.detail);
  FUZZ_CHECK(Same(programmer::FindKnownFailures(Upper(std::string(output))), upper));

  // A failure told on a line of its own after any text is found.
  const std::vector<FailureFinding> more =
      programmer::FindKnownFailures(std::string(output) + "\navrdude error: verification mismatch\n");
  bool verify = false;
  for (const FailureFinding& f : more) verify = verify || f.kind == KnownFailure::VerifyError;
  FUZZ_CHECK(verify);

  // A message put anywhere, even amid other text on its line, is found.
  FuzzedDataProvider provider(data, size);
  std::string withMessage(output);
  const Message told = PutMessage(provider, withMessage);
  bool foundTold = false;
  bool invalidSignature = false;
  bool busy = false;
  for (const FailureFinding& f : programmer::FindKnownFailures(withMessage)) {
    foundTold = foundTold || f.kind == told.kind;
    invalidSignature = invalidSignature || f.kind == KnownFailure::InvalidSignature;
    busy = busy || f.kind == KnownFailure::ProgrammerBusy;
  }
  // A USBasp held by another program is what a "cannot find USB device" after its warning means.
  if (told.kind == KnownFailure::NoUsbDevice && busy) foundTold = true;
  // Beside an invalid signature, "expected signature for ..." is avrdude naming the part it was given, not a chip
  // of another part: it is left out on purpose.
  if (told.kind == KnownFailure::WrongChip && invalidSignature) foundTold = true;
  if (!foundTold) {
    std::fprintf(stderr, "FindKnownFailures misses failure %d, told by \"%s\", in %zu bytes of output\n",
                 static_cast<int>(told.kind), told.text, withMessage.size());
  }
  FUZZ_CHECK(foundTold);
  return 0;
}
