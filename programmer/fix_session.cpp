#include "programmer/fix_session.h"

#include <algorithm>
#include <utility>

#include "base/ascii_case.h"

namespace programmer {

FixSession::FixSession(std::string entry, mbcs::LeadByteTest isLead) : entry_(std::move(entry)), isLead_(isLead) {
  parts_.push_back(EntryPart(entry_, isLead_));
}

FixQuestion FixSession::AfterRun(bool succeeded, const std::vector<FailureFinding>& findings, std::string_view output,
                                 const AvrdudeConf* conf) {
  FixQuestion question;
  if (succeeded) {
    if (clockChanged_) {
      question.kind = FixQuestion::Kind::KeepEntry;
      question.entry = entry_;
      clockChanged_ = false;  // asked once
    }
    return question;
  }
  FixOffer offer = OfferFix(findings, entry_, output, conf, isLead_);
  if (offer.kind == FixOffer::Kind::OtherPart) {
    // Two chips that each name the other would otherwise be offered in turn forever.
    const auto tried = [this](const AvrPart& part) {
      return std::any_of(parts_.begin(), parts_.end(),
                         [&](const std::string& run) { return ascii::SameNoCase(run, part.id); });
    };
    offer.parts.erase(std::remove_if(offer.parts.begin(), offer.parts.end(), tried), offer.parts.end());
    if (offer.parts.empty()) return question;
    question.kind = FixQuestion::Kind::OtherPart;
    question.parts = std::move(offer.parts);
  } else if (offer.kind == FixOffer::Kind::SlowerClock) {
    question.kind = FixQuestion::Kind::SlowerClock;
    question.entry = std::move(offer.clock.entry);
    question.option = std::move(offer.clock.option);
  }
  return question;
}

std::string FixSession::Accept(const FixQuestion& question, std::size_t picked) {
  switch (question.kind) {
    case FixQuestion::Kind::SlowerClock:
      entry_ = question.entry;
      clockChanged_ = true;
      return entry_;
    case FixQuestion::Kind::OtherPart:
      if (picked >= question.parts.size()) return "";
      entry_ = question.parts[picked].id;
      parts_.push_back(entry_);
      clockChanged_ = false;
      return entry_;
    case FixQuestion::Kind::None:
    case FixQuestion::Kind::KeepEntry:
      break;
  }
  return "";
}

}  // namespace programmer
