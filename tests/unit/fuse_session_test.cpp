// A fuse dialog's dealings with one chip: two agreeing readings or none, a
// write planned only against what was read, the lock last and only after the
// flash verified.
#include "fuses/fuse_session.h"

#include <gtest/gtest.h>

namespace {

std::string Lines(std::initializer_list<const char*> values) {
  std::string output = "avrdude: AVR device initialized and ready to accept instructions\r\n";
  for (const char* value : values) output += std::string(value) + "\r\n";
  return output;
}

const std::string kFlash = " -U flash:v:app.hex:a";

TEST(FuseSessionTest, ReadsEveryByteTwiceAndTrustsOnlyAgreement) {
  fuses::FuseSession m8("m8");
  ASSERT_NE(m8.Part(), nullptr);
  EXPECT_EQ(m8.ReadOperations(),
            " -U lfuse:r:-:h -U hfuse:r:-:h -U lock:r:-:h -U lfuse:r:-:h -U hfuse:r:-:h -U lock:r:-:h");
  EXPECT_EQ(m8.PlanWrite({}, kFlash).refusal, fuses::FuseSession::Plan::Refusal::NotRead);

  using Reading = fuses::FuseSession::Reading;
  EXPECT_EQ(m8.TakeReading(Lines({"0xe1", "0xd9", "0xff", "0xe1", "0xd9"})), Reading::Incomplete);
  EXPECT_FALSE(m8.Read().has_value());
  EXPECT_EQ(m8.TakeReading(Lines({"0xe1", "0xd9", "0xff", "0xe1", "0x59", "0xff"})), Reading::Disagreed);
  EXPECT_FALSE(m8.Read().has_value());
  EXPECT_EQ(m8.TakeReading(Lines({"0xe1", "0xd9", "0x3f", "0xe1", "0xd9", "0x3f"})), Reading::Agreed);
  ASSERT_TRUE(m8.Read().has_value());
  EXPECT_EQ(m8.Read()->fuse[0], 0xE1);
  EXPECT_EQ(m8.Read()->fuse[1], 0xD9);
  EXPECT_EQ(m8.Read()->lock, 0x3F);

  // A later reading that disagrees or falls short forgets the earlier values: the chip may have been swapped, and a
  // write planned on them would be planned for another chip.
  for (const std::string& later : {Lines({"0x00", "0xd9", "0x3f", "0xe1", "0xd9", "0x3f"}), Lines({"0xe1"})}) {
    ASSERT_EQ(m8.TakeReading(Lines({"0xe1", "0xd9", "0x3f", "0xe1", "0xd9", "0x3f"})), Reading::Agreed);
    EXPECT_NE(m8.TakeReading(later), Reading::Agreed);
    EXPECT_FALSE(m8.Read().has_value());
    EXPECT_EQ(m8.PlanWrite({{0xE4, 0xD9}, 0x3F}, kFlash).refusal, fuses::FuseSession::Plan::Refusal::NotRead);
  }

  fuses::FuseSession unknown("x99");
  EXPECT_EQ(unknown.Part(), nullptr);
  EXPECT_EQ(unknown.ReadOperations(), "");
  EXPECT_EQ(unknown.TakeReading(Lines({"0x00", "0x00"})), Reading::Incomplete);
}

TEST(FuseSessionTest, PlansTheChangedFusesThenTheFlashVerifiedThenTheLock) {
  using Refusal = fuses::FuseSession::Plan::Refusal;
  const struct {
    const char* what;
    fuses::ChipBytes wanted;
    const char* flashVerify;
    Refusal refusal;
    const char* operations;
  } cases[] = {
      {"nothing changes", {{0xE1, 0xD9}, 0xFF}, "", Refusal::NothingChanges, ""},
      {"a fuse only: no flash needed", {{0xE4, 0xD9}, 0xFF}, "", Refusal::None, " -U lfuse:w:0xE4:m"},
      {"the lock after the flash verified",
       {{0xE4, 0xD9}, 0xFC},
       " -U flash:v:app.hex:a",
       Refusal::None,
       " -U lfuse:w:0xE4:m -U flash:v:app.hex:a -U lock:w:0xFC:m"},
      {"never the lock without a flash verified", {{0xE1, 0xD9}, 0xFC}, "", Refusal::LockNeedsFlash, ""},
      {"lock bits without a name stay as read", {{0xE1, 0xD9}, 0x3F}, "", Refusal::OnlyKeptBits, ""},
      {"SPIEN stays as read", {{0xE1, 0xF9}, 0xFF}, "", Refusal::OnlyKeptBits, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fuses::FuseSession m8("m8");
    ASSERT_EQ(m8.TakeReading(Lines({"0xe1", "0xd9", "0xff", "0xe1", "0xd9", "0xff"})),
              fuses::FuseSession::Reading::Agreed);
    const auto plan = m8.PlanWrite(c.wanted, c.flashVerify);
    EXPECT_EQ(plan.refusal, c.refusal);
    EXPECT_EQ(plan.operations, c.operations);
  }

  fuses::FuseSession locked("m8");
  ASSERT_EQ(locked.TakeReading(Lines({"0xe1", "0xd9", "0xfc", "0xe1", "0xd9", "0xfc"})),
            fuses::FuseSession::Reading::Agreed);
  EXPECT_EQ(locked.PlanWrite({{0xE1, 0xD9}, 0xFF}, kFlash).refusal, Refusal::LockNeedsErase);

  // After a write the values written are what the chip holds: the same again changes nothing.
  const auto plan = locked.PlanWrite({{0xE4, 0xD9}, 0xFC}, "");
  ASSERT_EQ(plan.refusal, Refusal::None);
  locked.Written(plan);
  EXPECT_EQ(locked.PlanWrite({{0xE4, 0xD9}, 0xFC}, "").refusal, Refusal::NothingChanges);
  locked.Forget();
  EXPECT_EQ(locked.PlanWrite({{0xE4, 0xD9}, 0xFC}, "").refusal, Refusal::NotRead);
}

// A part avrdude knows and the table lacks: its bytes from avrdude.conf's memory
// names, every bit written as wanted, and only with the part's name typed.
// 用于量产 stores the values with the part they were read from, refuses what
// production must not write, and asks about the clock as a write would.
TEST(FuseSessionTest, ValuesForProductionCarryThePartAndTheClockQuestion) {
  fuses::FuseSession m8("M8");
  EXPECT_TRUE(m8.PlanProduction({{0xE4, 0xD9}, 0xFF}).notRead);
  ASSERT_EQ(m8.TakeReading(Lines({"0xe1", "0xd9", "0xff", "0xe1", "0xd9", "0xff"})),
            fuses::FuseSession::Reading::Agreed);
  using P = fuses::ProductionFuseProblem;
  const struct {
    fuses::ChipBytes wanted;
    P problem;
    const char* text;
    std::vector<std::string> clockBits;
  } cases[] = {
      // From the factory's 1 MHz to 8 MHz, both inside: the clock question all the same.
      {{{0xE4, 0xD9}, 0xFF}, P::None, "m8: lfuse:0xE4 hfuse:0xD9", {"SUT_CKSEL"}},
      {{{0xE1, 0xD9}, 0xFF}, P::None, "m8: lfuse:0xE1 hfuse:0xD9", {}},
      {{{0xE1, 0xC9}, 0xFF}, P::None, "m8: lfuse:0xE1 hfuse:0xC9", {"CKOPT"}},
      {{{0xE1, 0x59}, 0xFF}, P::EndsIsp, "m8: lfuse:0xE1 hfuse:0x59", {}},
  };
  for (const auto& c : cases) {
    const auto plan = m8.PlanProduction(c.wanted);
    EXPECT_FALSE(plan.notRead);
    EXPECT_EQ(plan.check.problem, c.problem) << c.text;
    EXPECT_EQ(plan.text, c.text);
    EXPECT_EQ(plan.clockBits, c.clockBits) << c.text;
    // What is stored reads back as the part and the values, which production then checks against the part selected.
    const auto stored = fuses::ParseProductionFuses(plan.text);
    ASSERT_TRUE(stored);
    EXPECT_EQ(fuses::CheckProductionFusesFor("m8", stored->part, stored->fuses).problem, c.problem);
    EXPECT_EQ(fuses::CheckProductionFusesFor("m328p", stored->part, stored->fuses).problem, P::OtherPart);
  }
  EXPECT_EQ(fuses::FuseSession("x99").PlanProduction({}).check.problem, P::UnknownPart);
}

TEST(FuseSessionTest, APartTheTableLacksIsReadAndWrittenAsBytesWithTheNameTyped) {
  const std::vector<std::string> classic = {"eeprom", "flash", "hfuse", "lfuse", "lock", "calibration", "signature"};
  fuses::FuseSession x8("x8", classic);
  EXPECT_EQ(x8.Part(), nullptr);
  EXPECT_EQ(x8.Memories(), (std::vector<std::string>{"lfuse", "hfuse", "lock"}));
  EXPECT_EQ(x8.FuseCount(), 2);
  ASSERT_EQ(x8.TakeReading(Lines({"0xe1", "0xd9", "0xff", "0xe1", "0xd9", "0xff"})),
            fuses::FuseSession::Reading::Agreed);
  // Nothing is kept as read: with no names there is nothing to know SPIEN or RSTDISBL by.
  const auto plan = x8.PlanWrite({{0xE1, 0x59}, 0xFF}, kFlash);
  EXPECT_EQ(plan.refusal, fuses::FuseSession::Plan::Refusal::None);
  EXPECT_EQ(plan.operations, " -U hfuse:w:0x59:m");
  EXPECT_TRUE(plan.needsTypedName);
  EXPECT_TRUE(fuses::TypedPartNameConfirms(" X8 ", "x8", nullptr));
  EXPECT_FALSE(fuses::TypedPartNameConfirms("m8", "x8", nullptr));
  // The lock still comes last, after the flash verified, and never without it; alone, it asks for the name too.
  EXPECT_EQ(x8.PlanWrite({{0xE1, 0xD9}, 0xFC}, "").refusal, fuses::FuseSession::Plan::Refusal::LockNeedsFlash);
  EXPECT_TRUE(x8.PlanWrite({{0xE1, 0xD9}, 0xFC}, kFlash).needsTypedName);
  fuses::FuseSession m8("m8", classic);
  ASSERT_EQ(m8.TakeReading(Lines({"0xe1", "0xd9", "0xff", "0xe1", "0xd9", "0xff"})),
            fuses::FuseSession::Reading::Agreed);
  EXPECT_FALSE(m8.PlanWrite({{0xE4, 0xD9}, 0xFC}, kFlash).needsTypedName);
  EXPECT_TRUE(m8.PlanWrite({{0xE1, 0x59}, 0xFF}, kFlash).needsTypedName);

  // A reduced-core tiny: one fuse, and a lock avrdude calls "lockbits".
  fuses::FuseSession tiny("x4", {"fuse", "lockbits", "signature"});
  EXPECT_EQ(tiny.Memories(), (std::vector<std::string>{"fuse", "lockbits"}));
  ASSERT_EQ(tiny.TakeReading(Lines({"0xff", "0xff", "0xff", "0xff"})), fuses::FuseSession::Reading::Agreed);
  EXPECT_EQ(tiny.PlanWrite({{0xFE}, 0xFC}, kFlash).operations,
            " -U fuse:w:0xFE:m -U flash:v:app.hex:a -U lockbits:w:0xFC:m");

  // Layouts a byte-wise write could get wrong are not offered: no lock, a high fuse alone, fuse0...
  for (const std::vector<std::string>& memories : std::vector<std::vector<std::string>>{
           {"lfuse", "hfuse"}, {"hfuse", "lock"}, {"fuse0", "fuse1", "lock"}, {"fuse", "lfuse", "lock"}, {}}) {
    fuses::FuseSession odd("x9", memories);
    EXPECT_FALSE(odd.Readable()) << memories.size();
    EXPECT_EQ(odd.ReadOperations(), "");
  }
}

TEST(FuseSessionTest, BytesAsTypedAndBitsByMeaning) {
  const struct {
    const char* typed;
    int value;  // -1: refused
  } bytes[] = {{"0x62", 0x62}, {"62", 0x62}, {" 0XfF ", 0xFF}, {"0x6", 0x06}, {"7", 7},   {"", -1},
               {"0x", -1},     {"x62", -1},  {"0x162", -1},    {"6 2", -1},   {"-1", -1}, {"0xg1", -1}};
  for (const auto& b : bytes) {
    const auto value = fuses::ParseByte(b.typed);
    EXPECT_EQ(value ? *value : -1, b.value) << '"' << b.typed << '"';
  }
  EXPECT_EQ(fuses::ByteText(0x0A), "0x0A");

  using M = fuses::BitMeaning;
  const struct {
    const char* name;
    M meaning;
  } names[] = {{"SUT_CKSEL", M::ClockSource},
               {"CKSEL", M::ClockSource},
               {"SUT", M::StartUpTime},
               {"CKDIV8", M::ClockDivide},
               {"RSTDISBL", M::ResetDisable},
               {"DWEN", M::DebugWire},
               {"LB", M::LockMemory},
               {"BLB1", M::LockBoot},
               {"M103C", M::M103Compatible},
               {"JTAGEN", M::JtagEnable},
               {"OCDEN", M::OnChipDebug},
               {"HWBE", M::HardwareBoot},
               // avr-libc's names of single bits are not the device data's items.
               {"CKSEL3", M::Unexplained},
               {"BLB12", M::Unexplained},
               {"PSCRV", M::Unexplained}};
  for (const auto& n : names) EXPECT_EQ(fuses::MeaningOf(n.name), n.meaning) << n.name;
}

}  // namespace
