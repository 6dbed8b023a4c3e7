#include "programmer/fix_session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/unit/transcripts.h"

namespace {

using programmer::AvrdudeConf;
using programmer::FixQuestion;
using programmer::FixSession;
using Kind = FixQuestion::Kind;

const AvrdudeConf& FixtureConf() {
  static const AvrdudeConf conf = [] {
    std::ifstream in(std::string(BURNLARK_AVRDUDE_CONF_DIR) + "/avrdude-7.1-trimmed.conf", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto reading = programmer::ReadAvrdudeConf(text);
    EXPECT_TRUE(reading.conf) << "fixture unreadable";
    return reading.conf ? *reading.conf : AvrdudeConf{};
  }();
  return conf;
}

// One run of a click's session and what follows it.
struct Step {
  const char* transcript;  // avrdude's output; nullptr: the run succeeded
  Kind asked;              // the question after it
  const char* offered;     // SlowerClock and KeepEntry: the entry; OtherPart: the part ids, blank-separated
  int accept;              // -1: answered no (the session ends); else the part picked (0 for other questions)
};

struct Case {
  const char* what;
  const char* entry;
  std::vector<Step> steps;
};

std::string Ids(const FixQuestion& question) {
  std::string ids;
  for (const programmer::AvrPart& part : question.parts) ids += (ids.empty() ? "" : " ") + part.id;
  return ids;
}

void RunCase(const Case& c, const AvrdudeConf* conf) {
  FixSession session(c.entry, mbcs::IsLeadByteCp936);
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    SCOPED_TRACE(std::string(c.what) + ", run " + std::to_string(i + 1) + " of " + session.Entry());
    const std::string output = step.transcript ? ReadTranscript(step.transcript) : std::string();
    const FixQuestion question =
        session.AfterRun(step.transcript == nullptr, programmer::FindKnownFailures(output), output, conf);
    ASSERT_EQ(question.kind, step.asked);
    if (step.asked == Kind::OtherPart) {
      EXPECT_EQ(Ids(question), step.offered);
    } else if (step.asked != Kind::None) {
      EXPECT_EQ(question.entry, step.offered);
    }
    if (step.accept < 0 || step.asked == Kind::None || step.asked == Kind::KeepEntry) {
      EXPECT_EQ(i + 1, c.steps.size()) << "the session ends here";
      return;
    }
    const std::string next = session.Accept(question, static_cast<std::size_t>(step.accept));
    EXPECT_EQ(next, session.Entry());
    if (step.asked == Kind::OtherPart) {
      EXPECT_EQ(next, question.parts[step.accept].id);
    } else {
      EXPECT_EQ(next, question.entry);
    }
  }
}

TEST(FixSessionTest, QuestionsAcrossTheRunsOfOneClick) {
  const char* kNoTarget = "avrdude7.1-no-target.txt";
  const Case cases[] = {
      {"a good run asks nothing", "m8", {{nullptr, Kind::None, "", 0}}},
      {"a chip at 128 kHz",
       "m8",
       {{kNoTarget, Kind::SlowerClock, "m8 -B 32", 0}, {nullptr, Kind::KeepEntry, "m8 -B 32", 0}}},
      {"6.x's wording",
       "m8",
       {{"avrdude6-no-target.txt", Kind::SlowerClock, "m8 -B 32", 0}, {nullptr, Kind::KeepEntry, "m8 -B 32", 0}}},
      {"a chip on a 32 kHz crystal",
       "m8",
       {{kNoTarget, Kind::SlowerClock, "m8 -B 32", 0},
        {kNoTarget, Kind::SlowerClock, "m8 -B 250", 0},
        {nullptr, Kind::KeepEntry, "m8 -B 250", 0}}},
      {"no chip at all: nothing slower after -B 250",
       "m8",
       {{kNoTarget, Kind::SlowerClock, "m8 -B 32", 0},
        {kNoTarget, Kind::SlowerClock, "m8 -B 250", 0},
        {kNoTarget, Kind::None, "", 0}}},
      {"no to the slower clock", "m8", {{kNoTarget, Kind::SlowerClock, "m8 -B 32", -1}}},
      {"an entry that had its clock already is not offered for keeping", "m8 -B 32", {{nullptr, Kind::None, "", 0}}},
      {"from its own -B on",
       "m8 -B 32",
       {{kNoTarget, Kind::SlowerClock, "m8 -B 250", 0}, {nullptr, Kind::KeepEntry, "m8 -B 250", 0}}},
      {"a t2313 with 2313 picked, as 7.1 names it",
       "2313",
       {{"avrdude7.1-wrong-chip-2313.txt", Kind::OtherPart, "t2313", 0}, {nullptr, Kind::None, "", 0}}},
      {"as 6.x names it", "2313", {{"avrdude6-wrong-chip-2313.txt", Kind::OtherPart, "t2313", 0}}},
      // 8.x names no id: the signature is shared by the revision that inherits it.
      {"8.x: t2313 or t2313a to pick from",
       "2313",
       {{"avrdude8-wrong-chip-2313.txt", Kind::OtherPart, "t2313 t2313a", 1}, {nullptr, Kind::None, "", 0}}},
      {"the other part, then slower",
       "2313 -B 32",
       {{"avrdude7.1-wrong-chip-2313.txt", Kind::OtherPart, "t2313", 0},
        {kNoTarget, Kind::SlowerClock, "t2313 -B 32", 0},
        {nullptr, Kind::KeepEntry, "t2313 -B 32", 0}}},
      {"slower, then the other part: the part's entry has no clock to keep",
       "2313",
       {{kNoTarget, Kind::SlowerClock, "2313 -B 32", 0},
        {"avrdude7.1-wrong-chip-2313.txt", Kind::OtherPart, "t2313", 0},
        {nullptr, Kind::None, "", 0}}},
      // Two chips that take each other's place would be offered in turn forever.
      {"a part already run is not offered again",
       "t2313",
       {{"avrdude7.1-wrong-signature.txt", Kind::OtherPart, "m328p", 0},
        {"avrdude7.1-wrong-chip-2313.txt", Kind::None, "", 0}}},
      {"no USBasp: nothing to offer", "m8", {{"avrdude7.1-no-programmer.txt", Kind::None, "", 0}}},
      {"8.x, no USBasp", "m8", {{"avrdude8-no-device.txt", Kind::None, "", 0}}},
      {"a verify error", "m8", {{"avrdude7.1-verify-locked.txt", Kind::None, "", 0}}},
  };
  for (const Case& c : cases) RunCase(c, &FixtureConf());
}

// Without avrdude.conf the chip's part is unknown: no part to offer.
TEST(FixSessionTest, NoPartWithoutTheConfiguration) {
  const Case cases[] = {
      {"7.1 names t2313", "2313", {{"avrdude7.1-wrong-chip-2313.txt", Kind::None, "", 0}}},
      {"8.x gives the signature", "2313", {{"avrdude8-wrong-chip-2313.txt", Kind::None, "", 0}}},
      {"the clock needs none", "m8", {{"avrdude7.1-no-target.txt", Kind::SlowerClock, "m8 -B 32", 0}}},
  };
  for (const Case& c : cases) RunCase(c, nullptr);
}

}  // namespace
