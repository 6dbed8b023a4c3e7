#include "programmer/fix_offer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "settings/mcu_list.h"
#include "tests/unit/transcripts.h"

namespace {

using programmer::AddMcuEntry;
using programmer::AvrdudeConf;
using programmer::AvrPart;
using programmer::FixOffer;
using programmer::NextSlowerClock;

AvrdudeConf FixtureConf() {
  std::ifstream in(std::string(BURNLARK_AVRDUDE_CONF_DIR) + "/avrdude-7.1-trimmed.conf", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto reading = programmer::ReadAvrdudeConf(text);
  EXPECT_TRUE(reading.conf) << "fixture unreadable";
  return reading.conf ? *reading.conf : AvrdudeConf{};
}

std::vector<std::string> Ids(const std::vector<AvrPart>& parts) {
  std::vector<std::string> ids;
  for (const AvrPart& p : parts) ids.push_back(p.id);
  return ids;
}

TEST(NextSlowerClockTest, StepsTo32Then250ThenStops) {
  struct Case {
    const char* entry;
    const char* next;  // nullptr: nothing slower to offer
    const char* option;
  };
  const Case cases[] = {
      {"m8", "m8 -B 32", "-B 32"},
      {"m8 -B 32", "m8 -B 250", "-B 250"},
      {"m8 -B 250", nullptr, nullptr},
      {"m8 -B 1000", nullptr, nullptr},
      // A -B already there is replaced where it stands, the rest kept as written.
      {"m8 -B32", "m8 -B 250", "-B 250"},
      {"m8 -B 8 -F", "m8 -B 32 -F", "-B 32"},
      {"m8  -B\t100  -F ", "m8  -B 250  -F ", "-B 250"},
      {"m8 -B 31.9", "m8 -B 32", "-B 32"},
      {"m8 -B 0.5", "m8 -B 32", "-B 32"},
      // avrdude's units: 100 kHz is 10 µs, 4 kHz is 250 µs, 1 MHz is 1 µs.
      {"m8 -B 100kHz", "m8 -B 32", "-B 32"},
      {"m8 -B 10k", "m8 -B 250", "-B 250"},
      {"m8 -B 4kHz", nullptr, nullptr},
      {"m8 -B 1MHz", "m8 -B 32", "-B 32"},
      {"m8 -B 2000Hz", nullptr, nullptr},
      {"m8 -B 64us", "m8 -B 250", "-B 250"},
      // avrdude takes the last -B, and so the step follows it.
      {"m8 -B 300 -B 10", "m8 -B 300 -B 32", "-B 32"},
      {"m8 -B 10 -B 300", nullptr, nullptr},
      // Other options stay; -b is the baud rate, not the clock.
      {"m8 -b 19200", "m8 -b 19200 -B 32", "-B 32"},
      {"m8 -F ", "m8 -F -B 32", "-B 32"},
      {"  m8", "  m8 -B 32", "-B 32"},
      // Only blanks and tabs split a command line; a line feed is part of a word.
      {"m8\n", "m8\n -B 32", "-B 32"},
      // What cannot be read is not guessed at.
      {"m8 -B", nullptr, nullptr},
      {"m8 -B fast", nullptr, nullptr},
      {"m8 -B 0", nullptr, nullptr},
      {"m8 -B 32ms", nullptr, nullptr},
      {"m8 \"-B 32\"", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"   ", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const auto next = NextSlowerClock(c.entry, mbcs::IsLeadByteCp936);
    if (!c.next) {
      EXPECT_FALSE(next) << c.entry << " -> " << next->entry;
      continue;
    }
    ASSERT_TRUE(next) << c.entry;
    EXPECT_EQ(next->entry, c.next) << c.entry;
    EXPECT_EQ(next->option, c.option) << c.entry;
  }
}

TEST(NextSlowerClockTest, ABlankInsideADoubleByteCharacterSplitsNothing) {
  // Under code page 936 "\x81 " is one character, so "-B" is no word of its own
  // there, as the C runtime would split the command line too.
  const auto cp936 = NextSlowerClock("m8 \x81 -B 32", mbcs::IsLeadByteCp936);
  ASSERT_TRUE(cp936);
  EXPECT_EQ(cp936->entry, "m8 \x81 -B 32 -B 32");
  const auto single = NextSlowerClock("m8 \x81 -B 32", mbcs::IsLeadByteNone);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->entry, "m8 \x81 -B 250");
  // Half a character at the end would take the blank before a new -B as its trail.
  EXPECT_FALSE(NextSlowerClock("m8 \x81", mbcs::IsLeadByteCp936));
  const auto lone = NextSlowerClock("m8 \x81", mbcs::IsLeadByteNone);
  ASSERT_TRUE(lone);
  EXPECT_EQ(lone->entry, "m8 \x81 -B 32");
}

TEST(EntryPartTest, IsTheFirstWord) {
  EXPECT_EQ(programmer::EntryPart("m8 -B 32", mbcs::IsLeadByteCp936), "m8");
  EXPECT_EQ(programmer::EntryPart(" \tt2313", mbcs::IsLeadByteCp936), "t2313");
  EXPECT_EQ(programmer::EntryPart("2313", mbcs::IsLeadByteCp936), "2313");
  EXPECT_EQ(programmer::EntryPart("  ", mbcs::IsLeadByteCp936), "");
}

// -F and -V as avrdude 7.3's getopt ("?Ab:B:c:C:DeE:Fi:l:nNp:OP:qrstT:U:uvVx:yY:") finds them.
TEST(EntryOverrideTest, FindsForceAndNoVerifyAsAvrdudeReadsTheWords) {
  using O = programmer::EntryOverride;
  const struct {
    const char* entry;
    O found;
  } cases[] = {
      {"m8", O::None},
      {"m8 -B 32", O::None},
      {"m8 -F", O::Force},
      {"m8 -V", O::NoVerify},
      {"m8 -B 32 -F", O::Force},
      {"m8\t-V\t-B32", O::NoVerify},
      // Bundled flags: each letter is an option until one that takes a value.
      {"m8 -VF", O::Force},
      {"m8 -vV", O::NoVerify},
      {"m8 -qqF", O::Force},
      {"m8 -eV", O::NoVerify},
      {"m8 -BF", O::None},        // -B's value is "F"
      {"m8 -B -F", O::None},      // -B's value is "-F"
      {"m8 -U -V -F", O::Force},  // -U takes "-V", -F stands
      {"m8 -U-F", O::None},
      {"m8 -Fv", O::Force},
      {"m8 -vF -B", O::Force},
      // The C runtime drops quotes before avrdude sees the word.
      {"m8 \"-F\"", O::Force},
      {"m8 -\"V\"", O::NoVerify},
      // Not options: the part's own word, other words, a lone dash, lower case.
      {"F", O::None},
      {"m8 F V", O::None},
      {"m8 -", O::None},
      {"m8 -f -v", O::None},
      {"m8 -- -F", O::Force},
      {"", O::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(programmer::FindEntryOverride(c.entry, mbcs::IsLeadByteCp936), c.found) << '"' << c.entry << '"';
  }
  // A blank after a lead byte is its trail and splits nothing; a trail byte that is 'F' is a flag to getopt.
  EXPECT_EQ(programmer::FindEntryOverride("m8 -B\x81 -F", mbcs::IsLeadByteCp936), O::None);
  EXPECT_EQ(programmer::FindEntryOverride("m8 -B\x81 -F", mbcs::IsLeadByteNone), O::Force);
  EXPECT_EQ(programmer::FindEntryOverride("m8 -\x81"
                                          "F",
                                          mbcs::IsLeadByteCp936),
            O::Force);
}

TEST(OtherPartCandidatesTest, AvrdudesPickElseEveryPartWithTheSignature) {
  const AvrdudeConf conf = FixtureConf();
  struct Case {
    const char* file;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      // 6.x and 7.x name their pick.
      {"avrdude7.1-wrong-chip-2313.txt", {"t2313"}},
      {"avrdude6-wrong-chip-2313.txt", {"t2313"}},
      {"avrdude7.1-wrong-signature.txt", {"m328p"}},
      {"avrdude7.3-wrong-chip-2313.txt", {"t2313"}},
      {"avrdude7.3-wrong-signature.txt", {"m328p"}},
      // 8.x names no id: every part with the signature, t2313a by inheritance.
      {"avrdude8-wrong-chip-2313.txt", {"t2313", "t2313a"}},
      // All zeros: no chip answered, nothing to switch to.
      {"avrdude7.1-invalid-signature.txt", {}},
      {"avrdude7.3-invalid-signature.txt", {}},
  };
  for (const Case& c : cases) {
    const std::string output = ReadTranscript(c.file);
    std::string named;
    for (const auto& f : programmer::FindKnownFailures(output)) {
      if (f.kind == programmer::KnownFailure::WrongChip) named = f.detail;
    }
    EXPECT_EQ(Ids(programmer::OtherPartCandidates(named, output, conf)), c.ids) << c.file;
  }
}

TEST(OtherPartCandidatesTest, ANameTheConfigurationDoesNotKnowFallsBackToTheSignature) {
  const AvrdudeConf conf = FixtureConf();
  struct Case {
    const char* named;
    const char* output;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"m328pb", "Device signature = 0x1e950f (probably m328pb)", {"m328p", "lgt8f328p"}},
      {"ATmega328P, LGT8F328P", "Device signature = 1E 95 0F (ATmega328P, LGT8F328P)", {"m328p", "lgt8f328p"}},
      // A name that is a description maps to its part.
      {"ATtiny2313", "Device signature = 1E 91 0A (ATtiny2313)", {"t2313"}},
      {"", "Device signature = 1E 99 99", {}},
      {"", "no signature line", {}},
      {"t2313", "Device signature = FF FF FF (probably t2313)", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ids(programmer::OtherPartCandidates(c.named, c.output, conf)), c.ids) << c.output;
  }
}

TEST(OfferFixTest, FromTheFindingsOfARun) {
  const AvrdudeConf conf = FixtureConf();
  struct Case {
    const char* file;
    const char* entry;
    bool with_conf;
    FixOffer::Kind kind;
    const char* detail;  // the clock entry, or the first part id
  };
  const Case cases[] = {
      {"avrdude7.1-no-target.txt", "m8", true, FixOffer::Kind::SlowerClock, "m8 -B 32"},
      {"avrdude6-no-target.txt", "m8 -B 32", true, FixOffer::Kind::SlowerClock, "m8 -B 250"},
      {"avrdude8-no-target.txt", "m8", false, FixOffer::Kind::SlowerClock, "m8 -B 32"},
      {"avrdude7.1-no-target.txt", "m8 -B 250", true, FixOffer::Kind::None, ""},
      {"avrdude7.1-wrong-chip-2313.txt", "2313", true, FixOffer::Kind::OtherPart, "t2313"},
      {"avrdude7.3-no-target.txt", "m8", true, FixOffer::Kind::SlowerClock, "m8 -B 32"},
      {"avrdude7.3-wrong-chip-2313.txt", "2313", true, FixOffer::Kind::OtherPart, "t2313"},
      {"avrdude7.3-invalid-signature.txt", "m8", true, FixOffer::Kind::None, ""},
      {"avrdude7.3-no-programmer.txt", "m8", true, FixOffer::Kind::None, ""},
      {"avrdude8-wrong-chip-2313.txt", "2313", true, FixOffer::Kind::OtherPart, "t2313"},
      // Without avrdude.conf there is no part to offer, only the help text.
      {"avrdude7.1-wrong-chip-2313.txt", "2313", false, FixOffer::Kind::None, ""},
      {"avrdude7.1-invalid-signature.txt", "m8", true, FixOffer::Kind::None, ""},
      {"avrdude7.1-no-programmer.txt", "m8", true, FixOffer::Kind::None, ""},
      {"avrdude7.1-verify-locked.txt", "m8", true, FixOffer::Kind::None, ""},
      {"avrdude7.1-success.txt", "m8", true, FixOffer::Kind::None, ""},
  };
  for (const Case& c : cases) {
    const std::string output = ReadTranscript(c.file);
    const FixOffer offer = programmer::OfferFix(programmer::FindKnownFailures(output), c.entry, output,
                                                c.with_conf ? &conf : nullptr, mbcs::IsLeadByteCp936);
    EXPECT_EQ(offer.kind, c.kind) << c.file << " " << c.entry;
    if (offer.kind == FixOffer::Kind::SlowerClock) {
      EXPECT_EQ(offer.clock.entry, c.detail) << c.file;
    }
    if (offer.kind == FixOffer::Kind::OtherPart) {
      ASSERT_FALSE(offer.parts.empty());
      EXPECT_EQ(offer.parts.front().id, c.detail) << c.file;
    }
  }
  // "cannot find USB device" rules the clock out, whatever else was said.
  const std::vector<programmer::FailureFinding> both = {{programmer::KnownFailure::NoUsbDevice, ""},
                                                        {programmer::KnownFailure::TargetNoAnswer, ""}};
  EXPECT_EQ(programmer::OfferFix(both, "m8", "", &conf, mbcs::IsLeadByteCp936).kind, FixOffer::Kind::None);
}

TEST(AddMcuEntryTest, KeepsEveryEntryAndAppendsOrOnlySelects) {
  struct Case {
    std::string value;
    std::string entry;
    std::string result;
    std::size_t index;
    bool appended;
  };
  const Case cases[] = {
      {"2313,m8", "m8 -B 32", "2313,m8,m8 -B 32", 2, true},
      {"2313,m8,m8 -B 32", "m8 -B 32", "2313,m8,m8 -B 32", 2, false},
      {"2313,m8", "M8", "2313,m8", 1, false},
      {"2313,M8 -B 32", "m8 -B 32", "2313,M8 -B 32", 1, false},
      // Options are case-sensitive: -b is the baud rate.
      {"2313,m8 -b 32", "m8 -B 32", "2313,m8 -b 32,m8 -B 32", 2, true},
      {"2313,m8", "t2313", "2313,m8,t2313", 2, true},
      // Entries are compared whole: blanks count, and stay as the user wrote them.
      {" m8 , m16 ", "m8", " m8 , m16 ,m8", 2, true},
      {"m8,,", "t2313", "m8,,,t2313", 3, true},
      {"", "m8 -B 32", "m8 -B 32", 0, true},
      // A comma inside a double-byte character separates nothing.
      {"\x81,x", "y", "\x81,x,y", 1, true},
      // Only ASCII letters of their own fold: 0x41/0x61 as trail bytes are different characters.
      {"\x81\x41", "\x81\x61", "\x81\x41,\x81\x61", 1, true},
      {"\x81\x41", "\x81\x41", "\x81\x41", 0, false},
  };
  for (const Case& c : cases) {
    const auto update = AddMcuEntry(c.value, c.entry, mbcs::IsLeadByteCp936);
    ASSERT_TRUE(update) << c.value << " + " << c.entry;
    EXPECT_EQ(update->value, c.result) << c.value << " + " << c.entry;
    EXPECT_EQ(update->index, c.index) << c.value << " + " << c.entry;
    EXPECT_EQ(update->appended, c.appended) << c.value << " + " << c.entry;
    // The list shows the old entries unchanged and the entry where the index says.
    const auto before = settings::SplitMcuTypeString(c.value, mbcs::IsLeadByteCp936);
    const auto after = settings::SplitMcuTypeString(update->value, mbcs::IsLeadByteCp936);
    ASSERT_LT(update->index, after.size());
    if (c.appended && !c.value.empty()) {
      EXPECT_EQ(std::vector<std::string>(after.begin(), after.end() - 1), before);
      EXPECT_EQ(after.back(), c.entry);
    }
  }
}

TEST(AddMcuEntryTest, RefusesWhatWouldSplitOrMerge) {
  EXPECT_FALSE(AddMcuEntry("m8", "", mbcs::IsLeadByteCp936));
  EXPECT_FALSE(AddMcuEntry("m8", "t2313,m8", mbcs::IsLeadByteCp936));
  // Half a double-byte character at the end would take the comma as its trail.
  EXPECT_FALSE(AddMcuEntry("m8,\x81", "t2313", mbcs::IsLeadByteCp936));
  const auto single = AddMcuEntry("m8,\x81", "t2313", mbcs::IsLeadByteNone);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->value, "m8,\x81,t2313");
  // The comma of "\x81," is a trail byte, so this entry holds no comma.
  const auto trail = AddMcuEntry("m8", "t\x81,", mbcs::IsLeadByteCp936);
  ASSERT_TRUE(trail);
  EXPECT_EQ(trail->value, "m8,t\x81,");
}

}  // namespace
