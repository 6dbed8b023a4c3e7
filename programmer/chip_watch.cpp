#include "programmer/chip_watch.h"

#include <optional>

#include "base/number_text.h"
#include "programmer/device_signature.h"

namespace programmer {

PollReading ReadPoll(const RunOutcome& outcome, std::string_view output) {
  using Finding = PollReading::Finding;
  PollReading reading;
  if (outcome.ending != RunOutcome::Ending::Exited) return reading;
  if (outcome.exitCode == 0) {
    reading.finding = Finding::ChipPresent;
    return reading;
  }
  // A missing programmer explains any other words, and so does one another
  // program holds. A USBasp with old IDs was found all the same: its warning
  // says nothing about the chip.
  const auto has = [&outcome](KnownFailure kind) -> const FailureFinding* {
    for (const FailureFinding& finding : outcome.findings) {
      if (finding.kind == kind) return &finding;
    }
    return nullptr;
  };
  if (has(KnownFailure::NoUsbDevice)) {
    reading.finding = Finding::NoProgrammer;
  } else if (has(KnownFailure::ProgrammerBusy)) {
    reading.finding = Finding::Held;
  } else if (const FailureFinding* wrong = has(KnownFailure::WrongChip)) {
    reading.finding = Finding::WrongChip;
    reading.part = wrong->detail;
    if (reading.part.empty()) {
      if (const std::optional<DeviceSignature> signature = FindDeviceSignature(output)) {
        for (std::uint8_t byte : *signature) {
          reading.part += (reading.part.empty() ? "" : " ") + numtext::Hex(byte, 2);
        }
      }
    }
  } else if (has(KnownFailure::TargetNoAnswer) || has(KnownFailure::InvalidSignature)) {
    reading.finding = Finding::NoChip;
  }
  return reading;
}

ChipWatch::Action ChipWatch::Next(const PollReading& reading) {
  using Finding = PollReading::Finding;
  // Another USBasp's run, or someone's avrdude by hand, had it open for a
  // moment: this poll tells nothing, the next one looks again.
  if (reading.finding == Finding::Held) {
    atOnce_ = false;
    return Action::Poll;
  }
  noProgrammer_ = reading.finding == Finding::NoProgrammer;
  if (noProgrammer_) {
    // A programmer plugged back in starts its count afresh.
    streak_ = 0;
    atOnce_ = false;
    return Action::Poll;
  }
  // A change is looked at again at once, not half a second later: the next
  // chip's write waits on that second look. A contact that keeps changing
  // gets the usual pause between looks.
  atOnce_ = reading.finding != last_ && !atOnce_;
  streak_ = reading.finding == last_ ? streak_ + 1 : 1;
  last_ = reading.finding;
  if (streak_ < 2) return Action::Poll;
  if (reading.finding == Finding::Unrecognised) return Action::GiveUp;

  if (!waitingForChip_) {
    if (reading.finding == Finding::NoChip) {
      waitingForChip_ = true;
      passedOver_.clear();
    }
    return Action::Poll;
  }
  switch (reading.finding) {
    case Finding::ChipPresent:
      return Action::Write;
    case Finding::WrongChip:
      waitingForChip_ = false;
      passedOver_ = reading.part.empty() ? "?" : reading.part;
      return Action::PassOver;
    default:
      return Action::Poll;
  }
}

void ChipWatch::Written() {
  waitingForChip_ = false;
  passedOver_.clear();
  streak_ = 0;
  atOnce_ = false;
}

ChipWatch::Shown ChipWatch::Showing() const {
  if (noProgrammer_) return Shown::NoProgrammer;
  if (waitingForChip_) return Shown::WaitingForChip;
  return passedOver_.empty() ? Shown::WaitingForRemoval : Shown::WrongChip;
}

}  // namespace programmer
