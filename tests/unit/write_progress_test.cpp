#include "programmer/write_progress.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/unit/transcripts.h"

namespace {

using programmer::WriteProgress;

const std::string kMarks(50, '#');

// The value after each byte, fed one byte at a time.
std::vector<int> ByteByByte(int memories, const std::string& text) {
  WriteProgress progress(memories);
  std::vector<int> seen;
  for (char c : text) {
    progress.Feed(std::string_view(&c, 1));
    seen.push_back(progress.Permille());
  }
  return seen;
}

int OnePiece(int memories, const std::string& text) {
  WriteProgress progress(memories);
  progress.Feed(text);
  return progress.Permille();
}

// The value once `text` has been fed up to the end of the line holding `marker`.
int After(int memories, const std::string& text, const std::string& marker) {
  const std::size_t at = text.find(marker);
  EXPECT_NE(at, std::string::npos) << marker;
  const std::size_t end = text.find('\n', at);
  return OnePiece(memories, text.substr(0, end == std::string::npos ? text.size() : end + 1));
}

TEST(WriteProgressTest, Transcripts) {
  struct Case {
    const char* file;
    int memories;
    int end;  // permille at the end
  };
  const Case cases[] = {
      {"avrdude7.1-success.txt", 2, 1000},
      {"avrdude7.1-console-bars.txt", 2, 1000},  // redrawn bars, CR LF
      {"avrdude7.1-eeprom-only.txt", 1, 1000},
      {"avrdude6-success-sck-warning.txt", 2, 1000},  // with the signature's bar first
      {"avrdude7.1-verify-locked.txt", 2, 500},       // flash written and read, then the run stops
      {"avrdude6-verify-error.txt", 1, 1000},
      {"avrdude7.1-no-target.txt", 2, 0},
      {"avrdude6-wrong-chip-2313.txt", 2, 0},    // only the signature was read
      {"avrdude7.3-success.txt", 2, 1000},       // bars without blank lines around them
      {"avrdude7.3-console-bars.txt", 2, 1000},  // "100% 0.01 s " redrawn after CRs
      {"avrdude7.3-eeprom-only.txt", 1, 1000},
      {"avrdude7.3-verify-locked.txt", 2, 500},
      {"avrdude7.3-missing-file.txt", 2, 0},  // erased, then the file failed
      {"avrdude7.3-wrong-signature.txt", 2, 0},
      {"avrdude7.1-success.txt", 0, 0},     // nothing to follow
      {"avrdude7.1-success.txt", 1, 1000},  // more bars than expected: stays at the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ", memories " + std::to_string(c.memories));
    const std::string text = ReadTranscript(c.file);
    for (const std::string& t : {text, WithCrLf(text)}) {
      const std::vector<int> seen = ByteByByte(c.memories, t);
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen.back(), c.end);
      EXPECT_EQ(OnePiece(c.memories, t), c.end);
      for (std::size_t i = 1; i < seen.size(); ++i) {
        ASSERT_LE(seen[i - 1], seen[i]) << "went back at byte " << i;
        ASSERT_LE(seen[i], 1000);
      }
      EXPECT_GE(seen.front(), 0);
    }
  }
}

TEST(WriteProgressTest, StepsThroughTheBars) {
  const std::string good = ReadTranscript("avrdude7.1-success.txt");
  EXPECT_EQ(After(2, good, "device signature"), 0);
  EXPECT_EQ(After(2, good, "bytes of flash written"), 250);
  EXPECT_EQ(After(2, good, "bytes of flash verified"), 500);
  EXPECT_EQ(After(2, good, "bytes of eeprom written"), 750);
  EXPECT_EQ(After(2, good, "bytes of eeprom verified"), 1000);

  // avrdude 6.x reads the signature with a bar of its own: it does not count.
  const std::string old = ReadTranscript("avrdude6-success-sck-warning.txt");
  EXPECT_EQ(After(2, old, "Device signature"), 0);
  EXPECT_EQ(After(2, old, "bytes of flash written"), 250);
  EXPECT_EQ(After(2, old, "bytes of flash verified"), 500);

  // A console's redraws of one bar count once.
  const std::string console = ReadTranscript("avrdude7.1-console-bars.txt");
  EXPECT_EQ(After(2, console, "bytes of flash written"), 250);
  EXPECT_EQ(After(2, console, "bytes of flash verified"), 500);
  EXPECT_EQ(After(2, console, "bytes of eeprom written"), 750);
}

TEST(WriteProgressTest, MarksCountAsTheyArrive) {
  struct Case {
    int memories;
    std::string text;
    int permille;
  };
  const Case cases[] = {
      {1, "\nWriting | " + std::string(25, '#'), 250},
      {2, "\nWriting | " + std::string(25, '#'), 125},
      {1, "Writing | " + kMarks + " | 100% 0.01s\n\nReading | #", 510},
      {1, "\r\nWriting | " + std::string(10, '#'), 100},
      // A console draw: marks, blanks, the closing bar, the percentage.
      {1, "\n\rWriting | #####" + std::string(45, ' ') + " | 10% 0.01 s \rWriting | ##########", 100},
      // A redraw with fewer marks does not take anything back.
      {1, "\rWriting | ##########" + std::string(40, ' ') + " |\rWriting | #####", 100},
      // Marks after the bar's closing '|' or outside a bar are no marks.
      {1, "Writing | ## | 100% # ##\n", 20},
      {1, "avrdude: Writing | ####\n####\n # Writing | ##\n", 0},
      {1, "writing | ####\n", 0},
      // Reading before anything is written is the signature; a bar cut short ends with its line.
      {1, "Reading | " + kMarks + " | 100%\n", 0},
      {1, "Reading | " + kMarks + "\nWriting | ####\navrdude error\nReading | ##\n", 60},
      // More marks than a bar holds count as a full bar.
      {1, "Writing | " + std::string(500, '#') + "\n", 500},
      // Bars beyond the expected number change nothing.
      {1, "Writing | " + kMarks + "\nReading | " + kMarks + "\nWriting | " + kMarks + "\n", 1000},
      {0, "Writing | " + kMarks + "\n", 0},
      {-1, "Writing | " + kMarks + "\n", 0},
      {2, "", 0},
      {2, std::string("Writing | ##\0##", 15), 20},
      {2, std::string(100000, '#'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 120));
    EXPECT_EQ(OnePiece(c.memories, c.text), c.permille);
    const std::vector<int> seen = ByteByByte(c.memories, c.text);
    EXPECT_EQ(seen.empty() ? 0 : seen.back(), c.permille);
  }
}

TEST(WriteProgressTest, AnyChunkingGivesTheSameValues) {
  const std::string text =
      WithCrLf(ReadTranscript("avrdude6-success-sck-warning.txt")) + ReadTranscript("avrdude7.1-console-bars.txt");
  const std::vector<int> each = ByteByByte(2, text);
  std::mt19937 random(11);
  for (int round = 0; round < 50; ++round) {
    WriteProgress progress(2);
    std::size_t pos = 0;
    while (pos < text.size()) {
      const std::size_t length = std::min<std::size_t>(text.size() - pos, random() % 80);
      progress.Feed(std::string_view(text).substr(pos, length));
      pos += length;
      // After any chunk, the value is the one that feeding byte by byte gave at that point.
      if (pos > 0) {
        ASSERT_EQ(progress.Permille(), each[pos - 1]) << "round " << round << ", byte " << pos;
      }
    }
  }
}

// Whether a failed write may have left the serial in the chip.
TEST(WriteProgressTest, TheStartOfTheEepromWriteIsSeenInEachVersionsWords) {
  const struct {
    const char* what;
    std::string output;
    bool began;
  } cases[] = {
      {"6.x", WithCrLf(ReadTranscript("avrdude6-success-sck-warning.txt")), true},
      {"7.1", ReadTranscript("avrdude7.1-success.txt"), true},
      {"7.1, EEPROM alone", ReadTranscript("avrdude7.1-eeprom-only.txt"), true},
      {"7.3", ReadTranscript("avrdude7.3-success.txt"), true},
      {"7.3, EEPROM alone", ReadTranscript("avrdude7.3-eeprom-only.txt"), true},
      {"7.3, the file's name in \"processing -U\" is no write", ReadTranscript("avrdude7.3-verify-locked.txt"), false},
      {"no chip: nothing written", ReadTranscript("avrdude7.1-no-target.txt"), false},
      {"flash only, failed in its verify", ReadTranscript("avrdude7.1-verify-locked.txt"), false},
      {"a file named for it is only read", "avrdude: reading input file C:\\writing\\eeprom.hex for flash\r\n", false},
      {"the flash's progress bar", "Writing | ################ | 100% 0.02s\r\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(programmer::EepromWriteBegan(c.output), c.began) << c.what;
}

}  // namespace
