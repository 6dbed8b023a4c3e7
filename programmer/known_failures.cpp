#include "programmer/known_failures.h"

#include <algorithm>
#include <cstddef>

#include "base/ascii_case.h"

namespace programmer {
namespace {

// The wordings are searched for anywhere in a line, so every prefix avrdude puts
// before them ("avrdude:", "avrdude error:", "avrdude.exe: error:", 7.3's
// "avrdude OS error:" and, with -v, "avrdude usbasp_open() error:", none) is
// covered alike. Each is long enough not
// to turn up in avrdude's lines about a run that went well.
struct Wording {
  KnownFailure kind;
  const char* text;  // lower case, single blanks
  // When set, the wording counts only if this follows it on the same line:
  // for messages with a name in the middle.
  const char* tail = nullptr;
};
constexpr Wording kWordings[] = {
    {KnownFailure::NoUsbDevice, "cannot find usb device"},     // 7.x, 8.x
    {KnownFailure::NoUsbDevice, "could not find usb device"},  // 6.x
    {KnownFailure::NoUsbDevice, "unable to open port usb for programmer usbasp"},
    {KnownFailure::NoUsbDevice, "unable to open programmer usbasp on port usb"},  // 7.1
    // 6.x puts the name in quotes: Found USB device "USBasp" with old VID/PID!
    {KnownFailure::OldFirmwareIds, "with old vid/pid"},
    {KnownFailure::TargetNoAnswer, "target does not answer"},
    {KnownFailure::TargetNoAnswer, "target doesn't answer"},  // 6.x
    {KnownFailure::TargetNoAnswer, "initialization failed, rc=-1"},
    {KnownFailure::InvalidSignature, "invalid device signature"},
    {KnownFailure::WrongChip, "expected signature for "},
    {KnownFailure::VerifyError, "verification error"},
    {KnownFailure::VerifyError, "verification mismatch"},
    {KnownFailure::FileNotReadable, "is not readable"},        // 7.x, 8.x: file x.hex is not readable
    {KnownFailure::FileNotReadable, "can't open input file"},  // 6.x
    {KnownFailure::FileNotReadable, "cannot open input file"},
    // 7.x, 8.x: AVR part xyz not found; 6.x: AVR Part "xyz" not found.
    {KnownFailure::UnknownPart, "avr part ", " not found"},
    {KnownFailure::ConfigUnreadable, "unable to process system wide configuration file"},  // 7.x
    {KnownFailure::ConfigUnreadable, "error reading system wide configuration file"},
    {KnownFailure::ConfigUnreadable, "can't open config file"},  // 6.x
    // usbasp.c's usbOpenDevice(), when libusb cannot open a device with the USBasp's IDs:
    // "cannot open USB device: %s" (6.x: "Warning: cannot open USB device: %s").
    {KnownFailure::ProgrammerBusy, "cannot open usb device"},
};

constexpr std::size_t kDetailMax = 40;

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsDetailChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_' || c == ' ' || c == ',' ||
         c == '.' || c == '+' || c == '-';
}

// The output folded for matching: ASCII lower case, each run of blanks and tabs
// one blank. origin[i] is where folded[i] came from.
struct Folded {
  std::string text;
  std::vector<std::size_t> origin;
};

Folded Fold(std::string_view output) {
  Folded f;
  f.text.reserve(output.size());
  f.origin.reserve(output.size());
  for (std::size_t i = 0; i < output.size(); ++i) {
    const char c = output[i];
    if (IsBlank(c)) {
      if (!f.text.empty() && f.text.back() == ' ') continue;
      f.text += ' ';
    } else {
      f.text += ascii::Lower(c);
    }
    f.origin.push_back(i);
  }
  return f;
}

std::size_t LineStart(const std::string& text, std::size_t pos) {
  while (pos > 0 && !IsLineEnd(text[pos - 1])) --pos;
  return pos;
}

std::size_t LineEnd(const std::string& text, std::size_t pos) {
  while (pos < text.size() && !IsLineEnd(text[pos])) ++pos;
  return pos;
}

// First place of the wording in `text` that is not the start of a longer
// number ("rc=-1" must not match "rc=-12") and has its tail, if any, later on its line.
std::size_t FindWording(const std::string& text, const Wording& w) {
  const std::string_view word = w.text;
  for (std::size_t at = text.find(word.data(), 0, word.size()); at != std::string::npos;
       at = text.find(word.data(), at + 1, word.size())) {
    const std::size_t end = at + word.size();
    if (IsDigit(word.back()) && end < text.size() && IsDigit(text[end])) continue;
    if (w.tail) {
      const std::size_t tail = text.find(w.tail, end);
      if (tail == std::string::npos || tail > LineEnd(text, end)) continue;
    }
    return at;
  }
  return std::string::npos;
}

// The part name in "device signature = 0x1e910a (probably t2313)" (6.x and 7.x)
// or "Device signature = 1E 91 0A (ATtiny2313, ATtiny2313A)", taken from the
// original text so that its case survives. Empty when the line names none or
// the name holds anything but plain name characters.
std::string PartNameOnLine(std::string_view output, const Folded& f, std::size_t from) {
  const std::size_t end = LineEnd(f.text, from);
  const std::size_t open = f.text.find('(', from);
  if (open == std::string::npos || open >= end) return {};
  const std::size_t close = f.text.find(')', open);
  if (close == std::string::npos || close >= end) return {};
  // Through the original text: the name keeps its case and blanks.
  std::string_view name = output.substr(f.origin[open] + 1, f.origin[close] - f.origin[open] - 1);
  constexpr std::string_view kProbably = "probably ";
  if (name.size() >= kProbably.size()) {
    bool same = true;
    for (std::size_t i = 0; i < kProbably.size(); ++i) same = same && ascii::Lower(name[i]) == kProbably[i];
    if (same) name.remove_prefix(kProbably.size());
  }
  while (!name.empty() && IsBlank(name.front())) name.remove_prefix(1);
  while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
  for (char c : name) {
    if (!IsDetailChar(c)) return {};
  }
  if (name.size() > kDetailMax) {
    // A long list of candidates is cut after a whole name.
    const std::size_t comma = name.substr(0, kDetailMax + 1).rfind(',');
    if (comma == std::string_view::npos) return {};
    name = name.substr(0, comma);
  }
  return std::string(name);
}

// The chip avrdude found, from the device signature line closest before the
// expected-signature line, or else the first one after it.
std::string FoundPart(std::string_view output, const Folded& f, std::size_t expectedAt) {
  constexpr std::string_view kSignature = "device signature =";
  const std::size_t expectedLine = LineStart(f.text, expectedAt);
  std::size_t before = std::string::npos;
  std::size_t after = std::string::npos;
  for (std::size_t at = f.text.find(kSignature.data(), 0, kSignature.size()); at != std::string::npos;
       at = f.text.find(kSignature.data(), at + 1, kSignature.size())) {
    if (at < expectedLine) {
      before = at;
    } else if (at > expectedAt) {
      after = at;
      break;
    }
  }
  const std::size_t line = before != std::string::npos ? before : after;
  if (line == std::string::npos) return {};
  return PartNameOnLine(output, f, line + kSignature.size());
}

}  // namespace

std::vector<FailureFinding> FindKnownFailures(std::string_view output) {
  const Folded f = Fold(output);
  struct Hit {
    std::size_t at;
    KnownFailure kind;
  };
  std::vector<Hit> hits;
  for (const Wording& w : kWordings) {
    const std::size_t at = FindWording(f.text, w);
    if (at == std::string::npos) continue;
    auto same = std::find_if(hits.begin(), hits.end(), [&](const Hit& h) { return h.kind == w.kind; });
    if (same == hits.end()) {
      hits.push_back({at, w.kind});
    } else {
      same->at = std::min(same->at, at);
    }
  }
  // 7.3 follows "Invalid device signature" with the picked part's expected
  // signature: no other chip was found, so that line names no wrong chip.
  if (std::any_of(hits.begin(), hits.end(), [](const Hit& h) { return h.kind == KnownFailure::InvalidSignature; }))
    hits.erase(std::remove_if(hits.begin(), hits.end(), [](const Hit& h) { return h.kind == KnownFailure::WrongChip; }),
               hits.end());
  // 7.3 skips a device it cannot open and goes on to the next one: the warning
  // means a held USBasp only when no other was opened, so that "cannot find USB
  // device" follows. Then it is what the operator needs to know, not the missing one.
  const auto has = [&hits](KnownFailure kind) {
    return std::any_of(hits.begin(), hits.end(), [kind](const Hit& h) { return h.kind == kind; });
  };
  if (has(KnownFailure::ProgrammerBusy)) {
    const KnownFailure dropped =
        has(KnownFailure::NoUsbDevice) ? KnownFailure::NoUsbDevice : KnownFailure::ProgrammerBusy;
    hits.erase(std::remove_if(hits.begin(), hits.end(), [dropped](const Hit& h) { return h.kind == dropped; }),
               hits.end());
  }
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.at < b.at; });
  std::vector<FailureFinding> findings;
  for (const Hit& h : hits) {
    FailureFinding finding{h.kind, {}};
    if (h.kind == KnownFailure::WrongChip) finding.detail = FoundPart(output, f, h.at);
    findings.push_back(std::move(finding));
  }
  return findings;
}

}  // namespace programmer
