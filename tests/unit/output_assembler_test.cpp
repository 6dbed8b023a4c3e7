#include "programmer/output_assembler.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Feeds the chunks and returns the text after each one, then after the end.
std::vector<std::string> Feed(const std::vector<std::string>& chunks) {
  programmer::OutputAssembler assembler(mbcs::IsLeadByteCp936);
  std::string text = "cmd\r\n";
  std::vector<std::string> seen;
  for (const std::string& chunk : chunks) {
    assembler.Append(chunk.data(), chunk.size(), text);
    seen.push_back(text);
  }
  assembler.Finish(text);
  seen.push_back(text);
  return seen;
}

TEST(OutputAssemblerTest, KeepsEveryByteButNul) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> seen;
  };
  const std::string zhong = "\xD6\xD0";  // 中
  const Case cases[] = {
      {{"ab", "c\r\n"}, {"cmd\r\nab", "cmd\r\nabc\r\n", "cmd\r\nabc\r\n"}},
      {{std::string("a\0b\0", 4), std::string("\0", 1)}, {"cmd\r\nab", "cmd\r\nab", "cmd\r\nab"}},
      // A character split between two reads shows up whole, with the second read.
      {{"x\xD6", "\xD0y"}, {"cmd\r\nx", "cmd\r\nx" + zhong + "y", "cmd\r\nx" + zhong + "y"}},
      // A trail byte that looks like a lead byte must not be held back.
      {{zhong, zhong + "\xD6"}, {"cmd\r\n" + zhong, "cmd\r\n" + zhong + zhong, "cmd\r\n" + zhong + zhong + "\xD6"}},
      // The held byte survives an empty or all-NUL read.
      {{"\xD6", std::string("\0", 1), "\xD0"}, {"cmd\r\n", "cmd\r\n", "cmd\r\n" + zhong, "cmd\r\n" + zhong}},
      // A NUL between the two bytes of a character is dropped, the character is kept.
      {{std::string("\xD6\0\xD0", 3)}, {"cmd\r\n" + zhong, "cmd\r\n" + zhong}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Feed(c.chunks), c.seen);
  }
}

TEST(OutputAssemblerTest, ManyChunksGiveBackTheWholeStream) {
  std::string stream;
  for (int i = 0; i < 5000; ++i) stream += (i % 7 == 0) ? std::string("\xB1\xED") : std::string(1, 'a' + i % 26);
  for (std::size_t chunkSize : {1u, 2u, 3u, 4095u}) {
    programmer::OutputAssembler assembler(mbcs::IsLeadByteCp936);
    std::string text;
    for (std::size_t pos = 0; pos < stream.size(); pos += chunkSize) {
      const std::size_t n = std::min(chunkSize, stream.size() - pos);
      assembler.Append(stream.data() + pos, n, text);
      // The text never ends in half a character.
      ASSERT_TRUE(text.empty() || text.back() != '\xB1') << chunkSize;
    }
    assembler.Finish(text);
    EXPECT_EQ(text, stream) << chunkSize;
  }
}

// On a system of code page 65001 the tool writes UTF-8, where a character has
// up to four bytes: cut anywhere between two reads, each shows up whole.
TEST(OutputAssemblerTest, Utf8CharactersCutBetweenReadsArriveWhole) {
  const std::string stream = "a\xC3\xA9\xE5\x9B\xBA\xF0\x9F\x98\x80z";  // a é 固 😀 z
  const std::vector<std::size_t> starts = {0, 1, 3, 6, 10, 11};         // where its characters start
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    programmer::OutputAssembler assembler = programmer::OutputAssembler::Utf8();
    std::string text;
    assembler.Append(stream.data(), cut, text);
    // Everything up to the last character that the first read holds whole.
    std::size_t whole = 0;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
      if (starts[i + 1] <= cut) whole = starts[i + 1];
    }
    if (cut == stream.size()) whole = cut;
    EXPECT_EQ(text, stream.substr(0, whole)) << cut;
    assembler.Append(stream.data() + cut, stream.size() - cut, text);
    EXPECT_EQ(text, stream) << cut;
  }
  // A stream that ends cut short keeps its bytes.
  programmer::OutputAssembler assembler = programmer::OutputAssembler::Utf8();
  std::string text;
  assembler.Append("x\xE5\x9B", 3, text);
  assembler.Finish(text);
  EXPECT_EQ(text, "x\xE5\x9B");
}

}  // namespace
