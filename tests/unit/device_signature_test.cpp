#include "programmer/device_signature.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/unit/transcripts.h"

namespace {

using programmer::DeviceSignature;
using programmer::FindDeviceSignature;
using Sig = std::optional<DeviceSignature>;

TEST(DeviceSignatureTest, ReadsTheSignatureLineOfEveryVersion) {
  struct Case {
    const char* file;
    Sig signature;
  };
  const Case cases[] = {
      {"avrdude7.1-success.txt", DeviceSignature{0x1E, 0x93, 0x07}},
      {"avrdude7.1-wrong-chip-2313.txt", DeviceSignature{0x1E, 0x91, 0x0A}},
      {"avrdude7.1-wrong-signature.txt", DeviceSignature{0x1E, 0x95, 0x0F}},
      {"avrdude7.1-invalid-signature.txt", DeviceSignature{0x00, 0x00, 0x00}},
      {"avrdude7.3-success.txt", DeviceSignature{0x1E, 0x93, 0x07}},
      {"avrdude7.3-wrong-chip-2313.txt", DeviceSignature{0x1E, 0x91, 0x0A}},
      {"avrdude7.3-wrong-signature.txt", DeviceSignature{0x1E, 0x95, 0x0F}},
      {"avrdude7.3-invalid-signature.txt", DeviceSignature{0x00, 0x00, 0x00}},  // after two retries
      {"avrdude7.3-no-target.txt", std::nullopt},
      {"avrdude6-wrong-chip-2313.txt", DeviceSignature{0x1E, 0x91, 0x0A}},
      {"avrdude6-success-sck-warning.txt", DeviceSignature{0x1E, 0x93, 0x07}},
      // 8.x: the bytes spaced, in capitals, part names instead of an id.
      {"avrdude8-wrong-chip-2313.txt", DeviceSignature{0x1E, 0x91, 0x0A}},
      {"avrdude7.1-no-target.txt", std::nullopt},
      {"avrdude7.1-no-programmer.txt", std::nullopt},
      {"avrdude8-no-target.txt", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string text = ReadTranscript(c.file);
    EXPECT_EQ(FindDeviceSignature(text), c.signature) << c.file;
    EXPECT_EQ(FindDeviceSignature(WithCrLf(text)), c.signature) << c.file << " with CR LF";
  }
}

TEST(DeviceSignatureTest, TakesTheLastLineThatHoldsThreeBytes) {
  struct Case {
    const char* text;
    Sig signature;
  };
  const Case cases[] = {
      // avrdude reads again after all zeros and prints a line per attempt.
      {"avrdude: device signature = 0x000000 (retrying)\n"
       "avrdude: device signature = 0x000000 (retrying)\n"
       "avrdude: device signature = 0x1e910a (probably t2313)\n",
       DeviceSignature{0x1E, 0x91, 0x0A}},
      {"avrdude: Device signature = 1E 95 0F (ATmega328P, ATA6614Q, LGT8F328P)", DeviceSignature{0x1E, 0x95, 0x0F}},
      {"DEVICE SIGNATURE=0X1E9307", DeviceSignature{0x1E, 0x93, 0x07}},
      {"Device signature = 0x1e 0x91 0x0a", DeviceSignature{0x1E, 0x91, 0x0A}},
      {"Device signature =\t1e 91 0a\r\n", DeviceSignature{0x1E, 0x91, 0x0A}},
      {"Device signature = 1E 91 0A\nDevice signature = 1E 91\n", DeviceSignature{0x1E, 0x91, 0x0A}},
      // Not three bytes, or not a signature line.
      {"Device signature = 0x1e910", std::nullopt},
      {"Device signature = 0x1e910a0", std::nullopt},
      {"Device signature = 1E 91", std::nullopt},
      {"Device signature = 1E 91 0A5", std::nullopt},
      {"Device signature = 1E  91 0A", std::nullopt},
      {"Device signature 0x1e910a", std::nullopt},
      {"device signature = 0x1g910a", std::nullopt},
      {"signature = 0x1e910a", std::nullopt},
      {"Device signature = ", std::nullopt},
      {"Device signature", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FindDeviceSignature(c.text), c.signature) << c.text;
}

TEST(DeviceSignatureTest, AllZerosOrAllOnesIsNoChip) {
  EXPECT_TRUE(programmer::IsBlankSignature({0x00, 0x00, 0x00}));
  EXPECT_TRUE(programmer::IsBlankSignature({0xFF, 0xFF, 0xFF}));
  EXPECT_FALSE(programmer::IsBlankSignature({0x00, 0x00, 0xFF}));
  EXPECT_FALSE(programmer::IsBlankSignature({0x1E, 0x91, 0x0A}));
}

}  // namespace
