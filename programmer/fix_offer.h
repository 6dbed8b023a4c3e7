// What Burnlark can offer to fix after a failed run, and how an accepted fix
// changes the MCU list. Entries are the MCU list's texts ("m8", "m8 -B 32"):
// the command takes an entry as it stands after "-p", so its later words are
// avrdude options.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/mbcs_text.h"
#include "programmer/avrdude_conf.h"
#include "programmer/known_failures.h"

namespace programmer {

// ---- A slow chip

struct ClockRetry {
  std::string entry;   // the entry to run again with: "m8 -B 32"
  std::string option;  // what changed, for the question: "-B 32"
};

// The next slower bit clock after "target does not answer": none → -B 32 → -B 250 → nothing.
// An entry that holds -B already (avrdude uses its last one) is judged by that period, in µs
// or with avrdude's Hz, kHz and MHz units: below 32 µs it becomes -B 32, below 250 µs
// -B 250, in place, with the rest of the entry as it stands. nullopt when 250 µs or slower
// is already set, when the entry's -B or quoting is more than this can read, and when it
// ends in half a double-byte character, which would swallow the blank before a new -B.
std::optional<ClockRetry> NextSlowerClock(const std::string& entry, mbcs::LeadByteTest isLead);

// ---- A chip of another part

// The part an entry names: its first word ("m8" of "m8 -B 32"), empty when it has none.
std::string EntryPart(const std::string& entry, mbcs::LeadByteTest isLead);

// ---- Options that fuse and production runs must not take

// -F lets avrdude go on with a chip whose signature is not the part's, and -V
// skips reading back what it wrote. Plain writes may use them; a fuse or lock
// byte chosen for one part, or a flash locked after its write, must not.
enum class EntryOverride { None, Force, NoVerify };

// The first of -F and -V the entry's options hold, read as avrdude 7.3's getopt
// reads them: bundled with other flags ("-vF", "-VF"), in any place among the
// words, but not as the value of an option that takes one ("-B -F", "-U-F").
// Quotes are dropped as the C runtime drops them; "--" is passed over, so a -F
// after it is still refused.
EntryOverride FindEntryOverride(const std::string& entry, mbcs::LeadByteTest isLead);

// The parts to offer when avrdude found a chip of another part (KnownFailure::WrongChip).
// `named` is the part avrdude 6.x and 7.x name ("probably t2313", FailureFinding::detail):
// when the configuration knows that name (id or description), that part alone. Otherwise
// the parts with the signature of the tool's "device signature" line, one or several (for
// 1E 95 0F: m328p, ATA6614Q, lgt8f328p). Empty when neither gives a part, and when the
// signature line reads all 0x00 or all 0xFF: then no chip answered and there is no offer.
std::vector<AvrPart> OtherPartCandidates(std::string_view named, std::string_view output, const AvrdudeConf& conf);

// ---- Both, from a run's findings

struct FixOffer {
  enum class Kind { None, SlowerClock, OtherPart };
  Kind kind = Kind::None;
  ClockRetry clock;            // SlowerClock
  std::vector<AvrPart> parts;  // OtherPart: one to offer, or several to pick one from
};

// The offer after a failed run of `entry` with `output`. A chip of another part comes first;
// a slower clock is offered for TargetNoAnswer unless the USBasp itself was not found.
// Without a configuration (`conf` null: avrdude.conf missing or malformed) there is no
// part offer.
FixOffer OfferFix(const std::vector<FailureFinding>& findings, const std::string& entry, std::string_view output,
                  const AvrdudeConf* conf, mbcs::LeadByteTest isLead);

// ---- Remembering the fix in MCUTypeString

struct McuListUpdate {
  std::string value;  // the new MCUTypeString
  std::size_t index;  // the entry to select, numbered as SplitMcuTypeString numbers them
  bool appended;      // false: the list held the entry already and value is unchanged
};

// Adds `entry` to the comma-separated `value`: every entry already there stays exactly as it
// was written, in order, and the new one goes last (an empty value becomes the entry alone).
// A list that holds the entry already only gets it selected; entries compare whole, the part
// name in any ASCII case as avrdude takes it, the options after it exactly ("-b" is not "-B").
// nullopt for an empty entry or one with a comma, which would split in two, and for a value
// that ends in half a double-byte character, which would swallow the comma.
std::optional<McuListUpdate> AddMcuEntry(const std::string& value, const std::string& entry, mbcs::LeadByteTest isLead);

}  // namespace programmer
