#include "programmer/command.h"

#include <gtest/gtest.h>

#include "programmer/command_line_quoting.h"

namespace {

using programmer::CommandForm;

std::string Compose(CommandForm form, const std::string& mcu, const std::string& flash, const std::string& eeprom) {
  return programmer::ComposeCommand(form, mcu, flash, eeprom, mbcs::IsLeadByteCp936);
}

TEST(ComposeCommandTest, ComposesBothFormsByteForByte) {
  struct Case {
    std::string mcu, flash, eeprom;
    std::string preview, run;
  };
  const Case cases[] = {
      {"m8", "a.hex", "b.hex", "avrdude -p m8 -c usbasp -U flash:w:a.hex:a -U eeprom:w:b.hex:a\r\n",
       "avrdude -p m8 -c usbasp -U flash:w:a.hex:a -U eeprom:w:b.hex:a \r\n"},
      {"m8", "", "", "avrdude -p m8 -c usbasp \r\n", "avrdude -p m8 -c usbasp \r\n"},
      {"2313", "a.hex", "", "avrdude -p 2313 -c usbasp -U flash:w:a.hex:a \r\n",
       "avrdude -p 2313 -c usbasp -U flash:w:a.hex:a \r\n"},
      {"m8", "", "b.hex", "avrdude -p m8 -c usbasp -U eeprom:w:b.hex:a\r\n",
       "avrdude -p m8 -c usbasp -U eeprom:w:b.hex:a \r\n"},
      // No MCU selected: two blanks after -p. An entry with a leading blank gives two as well.
      {"", "", "", "avrdude -p  -c usbasp \r\n", "avrdude -p  -c usbasp \r\n"},
      {" m16", "", "", "avrdude -p  m16 -c usbasp \r\n", "avrdude -p  m16 -c usbasp \r\n"},
      // A name of blanks only is still a name; trimming it away is the dialog's job.
      {"m8", " ", "", "avrdude -p m8 -c usbasp -U \"flash:w: :a\" \r\n",
       "avrdude -p m8 -c usbasp -U \"flash:w: :a\" \r\n"},
      {"m8", "C:\\My Files\\a.hex", "C:\\e\\\xD6\xD0\xCE\xC4.hex",
       "avrdude -p m8 -c usbasp -U \"flash:w:C:\\My Files\\a.hex:a\" -U eeprom:w:C:\\e\\\xD6\xD0\xCE\xC4.hex:a\r\n",
       "avrdude -p m8 -c usbasp -U \"flash:w:C:\\My Files\\a.hex:a\" -U eeprom:w:C:\\e\\\xD6\xD0\xCE\xC4.hex:a \r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Compose(CommandForm::Preview, c.mcu, c.flash, c.eeprom), c.preview);
    EXPECT_EQ(Compose(CommandForm::Run, c.mcu, c.flash, c.eeprom), c.run);
  }
}

TEST(ComposeCommandTest, AFileNameNeverAddsOptions) {
  // Unquoted, "x -e.hex" would hand avrdude a chip erase of its own.
  const std::string run = Compose(CommandForm::Run, "m8", "x -e.hex", "C:\\a \"b\"\\c d\\");
  const auto words = programmer::SplitCommandLine(run, mbcs::IsLeadByteCp936);
  const std::vector<std::string> expected = {
      "avrdude", "-p", "m8", "-c", "usbasp", "-U", "flash:w:x -e.hex:a", "-U", "eeprom:w:C:\\a \"b\"\\c d\\:a", "\r\n"};
  EXPECT_EQ(words, expected);
}

// Production's fuses and lock follow the program and the EEPROM, the lock last.
TEST(ComposeCommandTest, FurtherOperationsFollowTheFiles) {
  const std::string more = " -U lfuse:w:0xE4:m -U lock:w:0xFC:m";
  const struct {
    std::string flash, eeprom, preview, run;
  } cases[] = {
      {"a.hex", "b.hex", "avrdude -p m8 -c usbasp -U flash:w:a.hex:a -U eeprom:w:b.hex:a" + more + "\r\n",
       "avrdude -p m8 -c usbasp -U flash:w:a.hex:a -U eeprom:w:b.hex:a" + more + " \r\n"},
      {"a.hex", "", "avrdude -p m8 -c usbasp -U flash:w:a.hex:a" + more + "\r\n",
       "avrdude -p m8 -c usbasp -U flash:w:a.hex:a" + more + " \r\n"},
      {"", "", "avrdude -p m8 -c usbasp" + more + "\r\n", "avrdude -p m8 -c usbasp" + more + " \r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(programmer::ComposeCommand(CommandForm::Preview, "m8", c.flash, c.eeprom, mbcs::IsLeadByteCp936, more),
              c.preview);
    EXPECT_EQ(programmer::ComposeCommand(CommandForm::Run, "m8", c.flash, c.eeprom, mbcs::IsLeadByteCp936, more),
              c.run);
  }
}

// A fuse or lock run verifies the program file before it locks: the file name is one word there too.
TEST(ComposeCommandTest, FuseRunsTakeTheirOperationsAndAQuotedVerify) {
  EXPECT_EQ(programmer::ComposeOperationsCommand("m8 -B 32", " -U lfuse:r:-:h"),
            "avrdude -p m8 -B 32 -c usbasp -U lfuse:r:-:h\r\n");
  EXPECT_EQ(programmer::FlashVerifyOperation("", mbcs::IsLeadByteCp936), "");
  const std::string run = programmer::ComposeOperationsCommand(
      "m8", programmer::FlashVerifyOperation("x -e.hex", mbcs::IsLeadByteCp936) + " -U lock:w:0xFC:m");
  const std::vector<std::string> expected = {
      "avrdude", "-p", "m8", "-c", "usbasp", "-U", "flash:v:x -e.hex:a", "-U", "lock:w:0xFC:m"};
  EXPECT_EQ(programmer::SplitCommandLine(programmer::StartLine(run), mbcs::IsLeadByteCp936), expected);
}

// The tool gets exactly the command's words: the run form's line end is no word.
TEST(StartLineTest, DropsTheLineEndAndTheBlanksBeforeIt) {
  const auto isLead = mbcs::IsLeadByteCp936;
  struct Case {
    std::string mcu, flash, eeprom;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"m8", "a.hex", "b.hex", {"-U", "flash:w:a.hex:a", "-U", "eeprom:w:b.hex:a"}},
      {"m8", "", "", {}},
      {"m8", "C:\\My Files\\", "", {"-U", "flash:w:C:\\My Files\\:a"}},
      // Blanks inside the last word's quotes are the word's own.
      {"m8", "", "\xD6\xD0 ", {"-U", "eeprom:w:\xD6\xD0 :a"}},
  };
  for (const Case& c : cases) {
    const std::string run = Compose(CommandForm::Run, c.mcu, c.flash, c.eeprom);
    const std::string line = programmer::StartLine(run);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    std::vector<std::string> expected = {"avrdude", "-p", c.mcu, "-c", "usbasp"};
    expected.insert(expected.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(programmer::SplitCommandLine(line, isLead), expected) << run;
    // Nothing but the line end and its blanks goes.
    EXPECT_EQ(run.substr(0, line.size()), line);
    EXPECT_EQ(run.find_first_not_of(" \r\n", line.size()), std::string::npos) << run;
  }
  EXPECT_EQ(programmer::StartLine("tool -x\n\r\n"), "tool -x");
  EXPECT_EQ(programmer::StartLine("tool -x"), "tool -x");
  EXPECT_EQ(programmer::StartLine(" \r\n"), "");
}

}  // namespace
