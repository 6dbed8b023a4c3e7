#include "line/chip_check_verdict.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/unit/transcripts.h"

namespace {

using programmer::ChipCheck;
using Kind = line::CheckVerdict::Kind;

TEST(CheckVerdictTest, AReadIsKeptOnlyWhenItsLockByteAllowsReading) {
  struct Case {
    const char* part;
    int exitCode;
    const char* output;
    Kind kind;
  };
  const Case cases[] = {
      {"m8", 0, "avrdude: reading lock memory ...\r\n0xff\r\navrdude: reading flash memory ...\r\n", Kind::Passed},
      // Mode 2 forbids writing, not reading.
      {"m8", 0, "0xfe\r\n", Kind::Passed},
      {"m8", 0, "0xfc\r\n", Kind::Locked},
      // Locked and failed all the same: the lock is what the user must hear.
      {"m8", 1, "0xfc\r\navrdude: something went wrong\r\n", Kind::Locked},
      {"m8", 1, "0xff\r\navrdude: something went wrong\r\n", Kind::Failed},
      // No lock byte printed: nothing shows that the bytes read are the chip's.
      {"m8", 0, "avrdude: reading flash memory ...\r\n", Kind::NoLock},
      {"m8", 1, "", Kind::Failed},
      // t12 keeps its lock bits at 1..2: 0xfc leaves LB2 unprogrammed there, 0xf9 programs both.
      {"t12", 0, "0xfc\r\n", Kind::Passed},
      {"t12", 0, "0xf9\r\n", Kind::Locked},
  };
  for (const Case& c : cases) {
    const programmer::RunOutcome outcome = ExitedAfterSaying(c.exitCode, c.output, std::chrono::seconds(1));
    const line::CheckVerdict verdict = line::JudgeCheck(ChipCheck::ReadBack, outcome, c.output, c.part);
    EXPECT_EQ(verdict.kind, c.kind) << c.part << " " << c.output;
  }
}

TEST(CheckVerdictTest, AVerifyNamesItsFirstDifferenceAndOtherRunsTheirExit) {
  const std::string mismatch =
      "avrdude: verifying flash memory against a.hex\r\n"
      "avrdude main() error: verification mismatch\r\n"
      "        device 0xff != input 0x5f at addr 0x0021 (error)\r\n";
  line::CheckVerdict verdict =
      line::JudgeCheck(ChipCheck::Verify, ExitedAfterSaying(1, mismatch, std::chrono::seconds(1)), mismatch, "m8");
  EXPECT_EQ(verdict.kind, Kind::Mismatch);
  ASSERT_TRUE(verdict.mismatch);
  EXPECT_EQ(verdict.mismatch->memory, "flash");
  EXPECT_EQ(verdict.mismatch->address, 0x21u);

  const std::string noChip = "avrdude: error: program enable: target doesn't answer. 1\r\n";
  verdict = line::JudgeCheck(ChipCheck::Verify, ExitedAfterSaying(1, noChip, std::chrono::seconds(1)), noChip, "m8");
  EXPECT_EQ(verdict.kind, Kind::Failed);

  const std::string signature = "avrdude: Device signature = 0x1e910a (probably t2313)\r\n";
  verdict = line::JudgeCheck(ChipCheck::Identify, ExitedAfterSaying(0, signature, std::chrono::seconds(1)), signature,
                             "t2313");
  EXPECT_EQ(verdict.kind, Kind::Passed);
  ASSERT_TRUE(verdict.signature);
  EXPECT_EQ((*verdict.signature)[2], 0x0a);
  verdict = line::JudgeCheck(ChipCheck::Erase, ExitedAfterSaying(1, "", std::chrono::seconds(1)), "", "m8");
  EXPECT_EQ(verdict.kind, Kind::Failed);
}

}  // namespace
