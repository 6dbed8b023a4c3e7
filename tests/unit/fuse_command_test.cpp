// The operations that read and write fuse and lock bytes, and the values read
// back out of the tool's output.
#include "fuses/fuse_command.h"

#include <gtest/gtest.h>

namespace {

// Four names: the fuse memories in the order of FuseWrite's byte indices, then the lock's at the
// end.
const std::vector<std::string> kThree = {"lfuse", "hfuse", "efuse", "lock"};

TEST(FuseCommandTest, ReadsEveryByteAndWritesOnlyWhatChangesWithTheLockLast) {
  EXPECT_EQ(fuses::ReadOperations({"lfuse", "hfuse", "lock"}), " -U lfuse:r:-:h -U hfuse:r:-:h -U lock:r:-:h");

  const std::uint8_t read[3] = {0x62, 0xD9, 0xFF};
  const std::uint8_t wanted[3] = {0xE2, 0xD9, 0xFE};
  // Low goes from 0x62 to 0xE2 and extended from 0xFF to 0xFE, while high is 0xD9 on both sides,
  // so index 1 yields no operation.
  const fuses::FuseWrite write = fuses::PlanFuseWrite(fuses::FindFusePart("m328p"), 0, read, wanted);
  EXPECT_EQ(fuses::WriteOperations(kThree, write, nullptr), " -U lfuse:w:0xE2:m -U efuse:w:0xFE:m");

  const fuses::LockWrite lock = fuses::PlanLockWrite(fuses::FindFusePart("m328p"), 0xFF, 0xFC);
  EXPECT_EQ(fuses::WriteOperations(kThree, write, &lock), " -U lfuse:w:0xE2:m -U efuse:w:0xFE:m -U lock:w:0xFC:m");

  // Both plans compare equal values, so even a non-null lock pointer adds no operation: the plan's
  // change decides, not the pointer.
  const fuses::LockWrite same = fuses::PlanLockWrite(fuses::FindFusePart("m328p"), 0xFC, 0xFC);
  const fuses::FuseWrite none = fuses::PlanFuseWrite(fuses::FindFusePart("m328p"), 0, read, read);
  EXPECT_EQ(fuses::WriteOperations(kThree, none, &same), "");
}

TEST(FuseCommandTest, ValuesReadAreTheLoneHexLinesAndAllOfThem) {
  // Mixed line ends and blanks around a value are accepted and 0x1 counts as 0x01, but hex inside
  // a sentence does not.
  const char* output =
      "avrdude: reading lfuse memory:\r\n"
      "Reading | ################################################## | 100% 0.00s\r\n"
      "avrdude: writing output file <stdout>\r\n"
      "0x62\r\n"
      "0xd9\n"
      " 0xFF \n"
      "avrdude: 0x1e 0x95 0x0f is not a value\n"
      "0x1\n";
  const auto values = fuses::ValuesRead(output, 4);
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(*values, (std::vector<std::uint8_t>{0x62, 0xD9, 0xFF, 0x01}));

  // One byte missing or one too many, and no value is trusted.
  EXPECT_FALSE(fuses::ValuesRead(output, 3).has_value());
  EXPECT_FALSE(fuses::ValuesRead(output, 5).has_value());
  // No digits, three digits, a non-hex digit, no 0x: one value is asked for, so accepting just one
  // of these lines would fail here.
  EXPECT_FALSE(fuses::ValuesRead("0x\n0x123\n0xg1\nx62\n", 1).has_value());
  EXPECT_FALSE(fuses::ValuesRead("", 1).has_value());
}

}  // namespace
