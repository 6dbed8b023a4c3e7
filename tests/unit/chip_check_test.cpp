#include "programmer/chip_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programmer/command.h"
#include "programmer/command_line_quoting.h"
#include "tests/unit/transcripts.h"

namespace {

using programmer::FindVerifyMismatch;
using programmer::VerifyMismatch;

std::vector<std::string> Words(const std::string& operations) {
  const std::string command = programmer::ComposeOperationsCommand("m8", operations);
  return programmer::SplitCommandLine(programmer::StartLine(command), mbcs::IsLeadByteCp936);
}

// The lock comes out first, the memories go into their files as Intel HEX,
// nothing erases, and a name with blanks stays one word.
TEST(ChipCheckTest, AReadBackReadsTheLockFirstAndNeverErases) {
  EXPECT_EQ(Words(programmer::ReadBackOperations("C:\\板子 1\\a.hex", "b.eep", mbcs::IsLeadByteCp936)),
            (std::vector<std::string>{"avrdude", "-p", "m8", "-c", "usbasp", "-U", "lock:r:-:h", "-U",
                                      "flash:r:C:\\板子 1\\a.hex:i", "-U", "eeprom:r:b.eep:i"}));
  EXPECT_EQ(
      Words(programmer::ReadBackOperations("", "b.eep", mbcs::IsLeadByteCp936)),
      (std::vector<std::string>{"avrdude", "-p", "m8", "-c", "usbasp", "-U", "lock:r:-:h", "-U", "eeprom:r:b.eep:i"}));
  EXPECT_EQ(Words(programmer::VerifyOperations("a b.hex", "", mbcs::IsLeadByteCp936)),
            (std::vector<std::string>{"avrdude", "-p", "m8", "-c", "usbasp", "-U", "flash:v:a b.hex:a"}));
  for (const std::string& word : Words(programmer::ReadBackOperations("-e.hex", "x.eep", mbcs::IsLeadByteCp936))) {
    EXPECT_NE(word, "-e");
  }
}

TEST(ChipCheckTest, TheFirstDifferenceOfAVerifyAsEachAvrdudeNamesIt) {
  const std::string eepromMismatch =
      "avrdude: verifying flash memory against app.hex\n"
      "avrdude: 8192 bytes of flash verified\n"
      "avrdude: verifying eeprom memory against data.hex\r\n"
      "avrdude warning: verification mismatch\r\n"
      "        device 0x00 != input 0x7f at addr 0x01fe (error)\r\n"
      "        device 0x01 != input 0x7f at addr 0x01ff (error)\r\n";
  const struct {
    std::string output;
    VerifyMismatch expected;
  } cases[] = {
      {ReadTranscript("avrdude7.3-verify-locked.txt"), {"flash", 0x21, 0xff, 0x5f}},
      {ReadTranscript("avrdude7.1-verify-locked.txt"), {"flash", 0x1e, 0xff, 0x42}},
      {ReadTranscript("avrdude6-verify-error.txt"), {"flash", 0x1e, 0xff, 0x42}},
      {eepromMismatch, {"eeprom", 0x1fe, 0x00, 0x7f}},
      {"device 0x12 != input 0x34 at addr 0x0100 (read only location)\n"
       "device 0xAB != input 0xCD at addr 0x0102 (error)\n",
       {"", 0x102, 0xab, 0xcd}},
  };
  for (const auto& c : cases) {
    const std::optional<VerifyMismatch> found = FindVerifyMismatch(c.output);
    ASSERT_TRUE(found.has_value()) << c.output;
    EXPECT_EQ(found->memory, c.expected.memory);
    EXPECT_EQ(found->address, c.expected.address);
    EXPECT_EQ(found->chip, c.expected.chip);
    EXPECT_EQ(found->file, c.expected.file);
  }
  for (const std::string& none :
       {ReadTranscript("avrdude7.3-success.txt"), ReadTranscript("avrdude7.3-no-target.txt"),
        std::string("device 0xff != input 0x42\n"), std::string("device 0x1ff != input 0x42 at addr 0x10\n"),
        std::string("first mismatch at byte 0x001e\n\n0xff != 0x42\n"),
        std::string("first mismatch at byte 0x123456789\n0xff != 0x42\n")}) {
    EXPECT_FALSE(FindVerifyMismatch(none).has_value()) << none;
  }
}

}  // namespace
