#include "programmer/fix_offer.h"

#include <algorithm>

#include "base/ascii_case.h"
#include "settings/mcu_list.h"

namespace programmer {
namespace {

constexpr double kFirstRetryUs = 32;
constexpr double kLastRetryUs = 250;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

struct Word {
  std::size_t begin, end;
};

// The entry's words as the C runtime splits a command line at blanks; a blank
// after a lead byte is that character's trail and splits nothing.
std::vector<Word> Words(const std::string& s, mbcs::LeadByteTest isLead) {
  std::vector<Word> words;
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t len = mbcs::CharLength(s, pos, isLead);
    if (len == 1 && IsBlank(s[pos])) {
      ++pos;
      continue;
    }
    Word w{pos, pos};
    while (pos < s.size()) {
      const std::size_t n = mbcs::CharLength(s, pos, isLead);
      if (n == 1 && IsBlank(s[pos])) break;
      pos += n;
    }
    w.end = pos;
    words.push_back(w);
  }
  return words;
}

// avrdude's -B value as a period in µs: "32", "32us", "10kHz", "1.5 MHz" (7.x takes
// Hz, kHz and MHz; 8.x also us, k and m, in any case).
std::optional<double> PeriodUs(std::string_view value) {
  std::size_t i = 0;
  double number = 0;
  bool digits = false;
  while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
    number = number * 10 + (value[i++] - '0');
    digits = true;
  }
  if (i < value.size() && value[i] == '.') {
    double scale = 0.1;
    for (++i; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i, scale /= 10) {
      number += (value[i] - '0') * scale;
      digits = true;
    }
  }
  if (!digits || number <= 0) return std::nullopt;
  const std::string_view unit = value.substr(i);
  if (unit.empty() || ascii::SameNoCase(unit, "us")) return number;
  if (ascii::SameNoCase(unit, "hz")) return 1e6 / number;
  if (ascii::SameNoCase(unit, "khz") || ascii::SameNoCase(unit, "k")) return 1e3 / number;
  if (ascii::SameNoCase(unit, "mhz") || ascii::SameNoCase(unit, "m")) return 1 / number;
  return std::nullopt;
}

// An entry as it compares with others: avrdude takes part names in any case but
// its options only as written, so only the first word is folded, and only ASCII
// letters that are characters of their own, never a double-byte character's trail.
std::string Comparable(const std::string& entry, mbcs::LeadByteTest isLead) {
  std::string out = entry;
  const std::vector<Word> words = Words(entry, isLead);
  if (words.empty()) return out;
  for (std::size_t pos = words[0].begin; pos < words[0].end;) {
    const std::size_t len = mbcs::CharLength(out, pos, isLead);
    if (len == 1) out[pos] = ascii::Lower(out[pos]);
    pos += len;
  }
  return out;
}

// Half a double-byte character at the end would take a blank or comma put after it as its trail.
bool EndsInHalfCharacter(const std::string& s, mbcs::LeadByteTest isLead) {
  std::size_t last = 0;
  for (std::size_t pos = 0; pos < s.size(); pos += mbcs::CharLength(s, pos, isLead)) last = pos;
  return last + 1 == s.size() && isLead(static_cast<unsigned char>(s[last]));
}

}  // namespace

std::optional<ClockRetry> NextSlowerClock(const std::string& entry, mbcs::LeadByteTest isLead) {
  // Quotes regroup words on the command line; such an entry is left alone.
  for (std::size_t pos = 0; pos < entry.size(); pos += mbcs::CharLength(entry, pos, isLead)) {
    if (entry[pos] == '"') return std::nullopt;
  }
  const std::vector<Word> words = Words(entry, isLead);
  if (words.empty() || EndsInHalfCharacter(entry, isLead)) return std::nullopt;

  // The last -B counts, as it does for avrdude's getopt: "-B 32" or "-B32".
  std::optional<Word> option;  // from "-B" to the end of its value
  std::string_view value;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string_view w(entry.data() + words[i].begin, words[i].end - words[i].begin);
    if (w.size() < 2 || w[0] != '-' || w[1] != 'B') continue;
    if (w.size() > 2) {
      option = words[i];
      value = w.substr(2);
    } else if (i + 1 < words.size()) {
      option = Word{words[i].begin, words[i + 1].end};
      value = std::string_view(entry.data() + words[i + 1].begin, words[i + 1].end - words[i + 1].begin);
      ++i;
    } else {
      return std::nullopt;  // a -B without its value
    }
  }

  double next = kFirstRetryUs;
  if (option) {
    const std::optional<double> period = PeriodUs(value);
    if (!period) return std::nullopt;
    if (*period >= kLastRetryUs) return std::nullopt;
    next = *period < kFirstRetryUs ? kFirstRetryUs : kLastRetryUs;
  }
  ClockRetry retry;
  retry.option = "-B " + std::to_string(static_cast<int>(next));
  if (option) {
    retry.entry = entry.substr(0, option->begin) + retry.option + entry.substr(option->end);
  } else {
    retry.entry = entry.substr(0, words.back().end) + " " + retry.option;
  }
  return retry;
}

std::string EntryPart(const std::string& entry, mbcs::LeadByteTest isLead) {
  const std::vector<Word> words = Words(entry, isLead);
  if (words.empty()) return {};
  return entry.substr(words[0].begin, words[0].end - words[0].begin);
}

EntryOverride FindEntryOverride(const std::string& entry, mbcs::LeadByteTest isLead) {
  // avrdude 7.3's options that take a value ("?Ab:B:c:C:DeE:Fi:l:nNp:OP:qrstT:U:uvVx:yY:"):
  // the rest of the word is the value, or the next word when nothing is left.
  static constexpr std::string_view kTakesValue = "bBcCEilpPTUxY";
  const std::vector<Word> words = Words(entry, isLead);
  bool force = false;
  bool noVerify = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    // The C runtime drops quotes; getopt then reads bytes, a double-byte character's trail as a flag like any other.
    std::size_t pos = words[i].begin;
    while (pos < words[i].end && entry[pos] == '"') ++pos;
    if (pos == words[i].end || entry[pos] != '-') continue;
    for (++pos; pos < words[i].end; ++pos) {
      const char flag = entry[pos];
      if (flag == 'F') force = true;
      if (flag == 'V') noVerify = true;
      if (kTakesValue.find(flag) != std::string_view::npos) {
        // The value is the rest of the word, or the next word. (A rest of quotes alone passes the next word as
        // an option too: a -F there is refused, never let through.)
        if (pos + 1 == words[i].end) ++i;
        break;
      }
    }
  }
  return force ? EntryOverride::Force : noVerify ? EntryOverride::NoVerify : EntryOverride::None;
}

std::vector<AvrPart> OtherPartCandidates(std::string_view named, std::string_view output, const AvrdudeConf& conf) {
  const std::optional<DeviceSignature> signature = FindDeviceSignature(output);
  if (signature && IsBlankSignature(*signature)) return {};
  if (!named.empty()) {
    if (const AvrPart* part = conf.FindPart(named)) return {*part};
  }
  std::vector<AvrPart> parts;
  if (signature) {
    for (const AvrPart* p : conf.PartsWithSignature(*signature)) parts.push_back(*p);
  }
  return parts;
}

FixOffer OfferFix(const std::vector<FailureFinding>& findings, const std::string& entry, std::string_view output,
                  const AvrdudeConf* conf, mbcs::LeadByteTest isLead) {
  auto find = [&](KnownFailure kind) {
    return std::find_if(findings.begin(), findings.end(), [&](const FailureFinding& f) { return f.kind == kind; });
  };
  FixOffer offer;
  const auto wrong = find(KnownFailure::WrongChip);
  if (wrong != findings.end() && conf) {
    offer.parts = OtherPartCandidates(wrong->detail, output, *conf);
    if (!offer.parts.empty()) {
      offer.kind = FixOffer::Kind::OtherPart;
      return offer;
    }
  }
  if (find(KnownFailure::TargetNoAnswer) != findings.end() && find(KnownFailure::NoUsbDevice) == findings.end()) {
    if (std::optional<ClockRetry> retry = NextSlowerClock(entry, isLead)) {
      offer.kind = FixOffer::Kind::SlowerClock;
      offer.clock = std::move(*retry);
    }
  }
  return offer;
}

std::optional<McuListUpdate> AddMcuEntry(const std::string& value, const std::string& entry,
                                         mbcs::LeadByteTest isLead) {
  if (entry.empty()) return std::nullopt;
  for (std::size_t pos = 0; pos < entry.size(); pos += mbcs::CharLength(entry, pos, isLead)) {
    if (entry[pos] == ',') return std::nullopt;
  }
  if (value.empty()) return McuListUpdate{entry, 0, true};
  const std::vector<std::string> entries = settings::SplitMcuTypeString(value, isLead);
  const std::string wanted = Comparable(entry, isLead);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (Comparable(entries[i], isLead) == wanted) return McuListUpdate{value, i, false};
  }
  if (EndsInHalfCharacter(value, isLead)) return std::nullopt;
  return McuListUpdate{value + "," + entry, entries.size(), true};
}

}  // namespace programmer
