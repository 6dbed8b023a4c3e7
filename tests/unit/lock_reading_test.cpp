#include "fuses/lock_reading.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fuses::LockForbidsReading;

// Only both lock bits programmed forbid a read; where they sit is the part's.
TEST(LockReadingTest, OnlyBothLockBitsProgrammedForbidReading) {
  const fuses::FusePart* m8 = fuses::FindFusePart("m8");
  const fuses::FusePart* t12 = fuses::FindFusePart("t12");
  ASSERT_NE(m8, nullptr);
  ASSERT_NE(t12, nullptr);
  const struct {
    const fuses::FusePart* part;
    std::uint8_t lock;
    bool forbids;
  } cases[] = {
      {m8, 0xFF, false},  {m8, 0xFE, false},     {m8, 0xFC, true},       {m8, 0xC0, true},
      {m8, 0x3F, false},  {t12, 0xFF, false},    {t12, 0xFC, false},     {t12, 0xF9, true},
      {t12, 0xFB, false}, {nullptr, 0xFC, true}, {nullptr, 0xFD, false}, {nullptr, 0xF9, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LockForbidsReading(c.part, c.lock), c.forbids)
        << (c.part ? fuses::PartId(*c.part) : "unknown") << " lock 0x" << std::hex << int(c.lock);
  }
}

// The rule holds for every part: the field's value 0 is the device data's
// "programming and verification disabled", and no other value is.
TEST(LockReadingTest, ValueZeroIsTheDeviceDatasVerificationDisabledForEveryPart) {
  int parts = 0;
  for (std::size_t i = 0; i < fuses::FusePartCount(); ++i) {
    const fuses::FusePart& part = fuses::FusePartAt(i);
    const int at = fuses::FindItem(part, "LB");
    if (at < 0) continue;
    ++parts;
    const fuses::FuseItem item = fuses::ItemAt(part, at);
    for (int v = 0; v < item.valueCount; ++v) {
      const fuses::NamedValue value = fuses::ValueAt(item, v);
      const std::string text = fuses::CommentText(value.comment);
      const bool noReading = text.find("verification disabled") != std::string::npos ||
                             text.find("read and write not allowed") != std::string::npos;
      EXPECT_EQ(noReading, value.value == 0) << fuses::PartId(part) << ": " << value.value << " " << text;
    }
  }
  EXPECT_GT(parts, 150);
}

}  // namespace
