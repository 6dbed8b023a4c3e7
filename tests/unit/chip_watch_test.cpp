#include "programmer/chip_watch.h"

#include <gtest/gtest.h>

#include <vector>

#include "programmer/command.h"
#include "transcripts.h"

namespace {

using programmer::ChipWatch;
using programmer::PollReading;
using Finding = PollReading::Finding;
using Action = ChipWatch::Action;
using Shown = ChipWatch::Shown;

// A poll as the engine hands it over: avrdude's real words, the matcher's findings.
PollReading Poll(const std::string& transcript, unsigned long exitCode = 1) {
  const std::string output = WithCrLf(ReadTranscript(transcript));
  programmer::RunOutcome outcome;
  outcome.ending = programmer::RunOutcome::Ending::Exited;
  outcome.exitCode = exitCode;
  if (exitCode != 0) outcome.findings = programmer::FindKnownFailures(output);
  return programmer::ReadPoll(outcome, output);
}

TEST(ReadPollTest, EachOutcomeFromTheExitStatusAndTheKnownFailures) {
  struct Case {
    const char* transcript;
    unsigned long exitCode;
    Finding finding;
    const char* part;
  };
  const Case cases[] = {
      {"avrdude7.1-success.txt", 0, Finding::ChipPresent, ""},
      {"avrdude7.1-no-target.txt", 1, Finding::NoChip, ""},
      {"avrdude6-no-target.txt", 1, Finding::NoChip, ""},
      {"avrdude8-no-target.txt", 1, Finding::NoChip, ""},
      {"avrdude7.1-invalid-signature.txt", 1, Finding::NoChip, ""},
      // 7.3 adds the picked part's expected signature, which is no wrong chip.
      {"avrdude7.3-invalid-signature.txt", 1, Finding::NoChip, ""},
      {"avrdude7.3-no-target.txt", 1, Finding::NoChip, ""},
      {"avrdude7.3-success.txt", 0, Finding::ChipPresent, ""},
      {"avrdude7.3-no-programmer.txt", 1, Finding::NoProgrammer, ""},
      {"avrdude7.3-no-programmer-verbose.txt", 1, Finding::NoProgrammer, ""},
      {"avrdude7.3-wrong-chip-2313.txt", 1, Finding::WrongChip, "t2313"},
      {"avrdude7.3-wrong-signature.txt", 1, Finding::WrongChip, "m328p"},
      {"avrdude7.3-missing-file.txt", 1, Finding::Unrecognised, ""},
      // A USBasp with old IDs was found: what counts is what the chip did.
      {"avrdude7.1-old-firmware-no-target.txt", 1, Finding::NoChip, ""},
      {"avrdude6-old-firmware-invalid-signature.txt", 1, Finding::NoChip, ""},
      {"avrdude7.1-no-programmer.txt", 1, Finding::NoProgrammer, ""},
      {"avrdude6-no-device.txt", 1, Finding::NoProgrammer, ""},
      {"avrdude8-no-device.txt", 1, Finding::NoProgrammer, ""},
      {"avrdude7.1-wrong-chip-2313.txt", 1, Finding::WrongChip, "t2313"},
      {"avrdude6-wrong-chip-2313.txt", 1, Finding::WrongChip, "t2313"},
      {"avrdude7.1-wrong-signature.txt", 1, Finding::WrongChip, "m328p"},
      // 8.x names no part: the signature stands in for it.
      {"avrdude8-wrong-chip-2313.txt", 1, Finding::WrongChip, "1E 91 0A"},
      // A failure the watch cannot judge, and a failure with no known words.
      {"avrdude7.1-missing-file.txt", 1, Finding::Unrecognised, ""},
      {"avrdude7.1-success.txt", 1, Finding::Unrecognised, ""},
  };
  for (const Case& c : cases) {
    const PollReading reading = Poll(c.transcript, c.exitCode);
    EXPECT_EQ(reading.finding, c.finding) << c.transcript;
    EXPECT_EQ(reading.part, c.part) << c.transcript;
  }
  // A USBasp that another program holds for a moment is neither missing nor empty.
  for (const char* name : {"avrdude7.3-device-busy.txt", "avrdude7.3-device-busy-win.txt"}) {
    EXPECT_EQ(Poll(name, 1).finding, Finding::Held) << name;
  }
}

TEST(ReadPollTest, AToolThatDidNotEndIsNotJudged) {
  for (auto ending : {programmer::RunOutcome::Ending::NotStarted, programmer::RunOutcome::Ending::StillRuns,
                      programmer::RunOutcome::Ending::Stopped}) {
    programmer::RunOutcome outcome;
    outcome.ending = ending;
    EXPECT_EQ(programmer::ReadPoll(outcome, "").finding, Finding::Unrecognised);
  }
}

TEST(ComposePollCommandTest, ReadsTheSignatureAndWritesNothing) {
  EXPECT_EQ(programmer::ComposePollCommand("m8 -B 32"), "avrdude -p m8 -B 32 -c usbasp -n\r\n");
  EXPECT_EQ(programmer::ComposePollCommand("m8").find("-U"), std::string::npos);
}

// Feeds the watch one reading per character: P present, N no chip, W wrong
// chip (t2313), U no USBasp, H a USBasp another program held, ? unrecognised;
// `Written` follows each Write.
struct Walk {
  std::string actions;                 // per reading: . poll again, W write, X pass over, G give up
  std::string shown;                   // per reading, after it: R removal, C chip, T wrong type, U no USBasp
  std::vector<unsigned long> periods;  // per reading, after it: the wait from its poll's start to the next
};

Walk WalkThrough(const std::string& readings) {
  ChipWatch watch;
  Walk walk;
  for (char r : readings) {
    PollReading reading;
    reading.finding = r == 'P'   ? Finding::ChipPresent
                      : r == 'N' ? Finding::NoChip
                      : r == 'W' ? Finding::WrongChip
                      : r == 'U' ? Finding::NoProgrammer
                      : r == 'H' ? Finding::Held
                                 : Finding::Unrecognised;
    if (r == 'W') reading.part = "t2313";
    const Action action = watch.Next(reading);
    walk.actions += action == Action::Poll       ? '.'
                    : action == Action::Write    ? 'W'
                    : action == Action::PassOver ? 'X'
                                                 : 'G';
    if (action == Action::Write) watch.Written();
    const Shown shown = watch.Showing();
    walk.shown += shown == Shown::WaitingForRemoval ? 'R'
                  : shown == Shown::WaitingForChip  ? 'C'
                  : shown == Shown::WrongChip       ? 'T'
                                                    : 'U';
    walk.periods.push_back(watch.PollPeriodMs());
  }
  return walk;
}

TEST(ChipWatchTest, TwoPollsInARowDecideEachStep) {
  struct Case {
    const char* readings;
    const char* actions;
    const char* shown;
  };
  const Case cases[] = {
      // The written chip stays, goes (two polls), the next one comes (two polls) and is written.
      {"PPNNPP", ".....W", "RRRCCR"},
      // One empty poll while the chip is taken out is not enough; nor is one touch going in.
      {"PNPNNPNPP", "........W", "RRRRCCCCR"},
      // A chip of another part: passed over once, shown until it is gone, then the right one.
      {"NNWWWWNNPP", "...X.....W", "RCCTTTTCCR"},
      // One wrong reading as a chip goes in is not a wrong chip.
      {"NNWPP", "....W", "RCCCR"},
      // No USBasp: shown while it lasts, and the count starts afresh when it is back.
      {"NNUPUPP", "......W", "RCUCUCR"},
      {"UUNNPP", ".....W", "UURCCR"},
      // Anything else ends the waiting when the next poll says it again.
      {"P??", "..G", "RRR"},
      {"NNP??", "....G", "RCCCC"},
      {"NN?NPP", ".....W", "RCCCCR"},
      // A USBasp held by another program for a moment: that poll counts for nothing either way.
      {"NNPHP", "....W", "RCCCR"},
      {"PHNHN", ".....", "RRRRC"},
      {"NN?H?", "....G", "RCCCC"},
  };
  for (const Case& c : cases) {
    const Walk walk = WalkThrough(c.readings);
    EXPECT_EQ(walk.actions, c.actions) << c.readings;
    EXPECT_EQ(walk.shown, c.shown) << c.readings;
  }
}

// A change is looked at again at once, since the write waits on the second
// look; the same reading again, a contact that keeps changing, a held USBasp,
// a missing one and the chip just written still in place are not.
TEST(ChipWatchTest, AChangeIsLookedAtAgainAtOnceButNotTwiceInARow) {
  const unsigned long P = programmer::kPollPeriodMs, X = programmer::kNoProgrammerPollPeriodMs;
  const struct {
    const char* readings;
    std::vector<unsigned long> periods;
  } cases[] = {
      {"NNPP", {0, P, 0, P}},         {"NNPPPPNN", {0, P, 0, P, P, P, 0, P}},
      {"NPNPNP", {0, P, 0, P, 0, P}}, {"NNHPP", {0, P, P, 0, P}},
      {"NN?P", {0, P, 0, P}},         {"NNUUNP", {0, P, X, X, P, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(WalkThrough(c.readings).periods, c.periods) << c.readings;
}

TEST(ChipWatchTest, NamesThePartPassedOverAndPollsSlowerWithoutAUsbasp) {
  ChipWatch watch;
  PollReading none{Finding::NoChip, ""}, wrong{Finding::WrongChip, "m328p"}, noUsbasp{Finding::NoProgrammer, ""};
  watch.Next(none);
  watch.Next(none);
  EXPECT_EQ(watch.PollPeriodMs(), programmer::kPollPeriodMs);
  watch.Next(wrong);
  EXPECT_EQ(watch.Next(wrong), Action::PassOver);
  EXPECT_EQ(watch.PassedOverPart(), "m328p");
  watch.Next(noUsbasp);
  EXPECT_EQ(watch.PollPeriodMs(), programmer::kNoProgrammerPollPeriodMs);
  EXPECT_GT(programmer::kNoProgrammerPollPeriodMs, programmer::kPollPeriodMs);
}

}  // namespace
