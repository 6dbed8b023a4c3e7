#include "tools/avrdude-bridge/bridge_words.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace {

std::vector<std::string> Translate(const std::vector<std::string>& words) {
  return bridge::TranslateFileArguments(words, [](const std::string& path) {
    std::string unixPath = path.substr(2);
    for (char& c : unixPath) {
      if (c == '\\') c = '/';
    }
    return unixPath;
  });
}

TEST(BridgeTest, TranslatesOnlyWindowsPathsOfMemoryOperations) {
  struct Case {
    std::vector<std::string> words, translated;
  };
  const Case cases[] = {
      {{"avrdude", "-U", "flash:w:Z:\\home\\u\\My Files\\a.hex:a"},
       {"avrdude", "-U", "flash:w:/home/u/My Files/a.hex:a"}},
      {{"avrdude", "-U", "eeprom:w:C:\\e.hex"}, {"avrdude", "-U", "eeprom:w:/e.hex"}},
      // Relative names resolve against the folder Wine gives avrdude anyway.
      {{"avrdude", "-U", "flash:w:a.hex:a"}, {"avrdude", "-U", "flash:w:a.hex:a"}},
      // Only the word after -U, and every other word exactly as it came.
      {{"avrdude", "-p", "C:\\x", "flash:w:C:\\a.hex:a", "\r\n"},
       {"avrdude", "-p", "C:\\x", "flash:w:C:\\a.hex:a", "\r\n"}},
      {{"avrdude", "-U", "flash:w::a"}, {"avrdude", "-U", "flash:w::a"}},
      {{"avrdude", "-U"}, {"avrdude", "-U"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Translate(c.words), c.translated);
}

TEST(BridgeTest, LineEndsBecomeCrLfAcrossChunks) {
  bridge::LineEndConverter converter;
  std::string out;
  for (const std::string chunk : {"a\nb\r", "\nc\n", "\n", "\r\r\n"})
    out += converter.Convert(chunk.data(), chunk.size());
  EXPECT_EQ(out, "a\r\nb\r\nc\r\n\r\n\r\r\n");
}

TEST(BridgeTest, MarkersAreFoundWhereverTheChunksSplitThem) {
  const std::string output = "avrdude: done\n\036 not a marker\036avrdude-bridge-exi\036avrdude-bridge-pi";
  const std::string stream =
      std::string(bridge::kPidMarker) + "4242\036" + output + std::string(bridge::kExitMarker) + "7\036";
  for (std::size_t chunk = 1; chunk <= stream.size(); ++chunk) {
    bridge::ShellMarkerScanner scanner;
    std::string seen;
    for (std::size_t pos = 0; pos < stream.size() && !scanner.Done(); pos += chunk) {
      seen += scanner.Feed(stream.data() + pos, std::min(chunk, stream.size() - pos));
    }
    ASSERT_TRUE(scanner.Done()) << chunk;
    EXPECT_EQ(seen, output) << chunk;
    EXPECT_EQ(scanner.ShellPid(), 4242) << chunk;
    EXPECT_EQ(scanner.ExitCode(), 7);
  }
  bridge::ShellMarkerScanner unfinished;
  const std::string cut = "\036avrdude-bridge-pid 9\036x\036avr";
  std::string seen = unfinished.Feed(cut.data(), cut.size());
  seen += unfinished.Flush();
  EXPECT_FALSE(unfinished.Done());
  EXPECT_EQ(unfinished.ShellPid(), 9);
  EXPECT_EQ(seen, "x\036avr");
}

std::string ReadStat(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Real processes: one that runs, one that has ended but is not yet reaped, one that is gone.
TEST(BridgeTest, ShellWatchSeesAProcessEnd) {
  bridge::ShellWatch running;
  EXPECT_FALSE(running.Ended(ReadStat(getpid()), true));
  EXPECT_FALSE(running.Ended(ReadStat(getpid()), true));

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  siginfo_t info = {};
  ASSERT_EQ(waitid(P_PID, child, &info, WEXITED | WNOWAIT), 0);
  const std::string zombie = ReadStat(child);
  ASSERT_FALSE(zombie.empty());
  bridge::ShellWatch ended;
  EXPECT_TRUE(ended.Ended(zombie, true)) << zombie;
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string gone = ReadStat(child);
  EXPECT_EQ(gone, "");
  bridge::ShellWatch reaped;
  EXPECT_TRUE(reaped.Ended(gone, true));
  // A /proc that shows no processes tells nothing.
  bridge::ShellWatch blind;
  EXPECT_FALSE(blind.Ended(gone, false));
}

TEST(BridgeTest, ShellWatchTellsAnotherProcessUnderTheSameId) {
  const std::string rest = " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 ";
  bridge::ShellWatch watch;
  // The command name may hold blanks and parentheses.
  EXPECT_FALSE(watch.Ended("77 (sh) Z (x) S" + rest + "5000 9 9\n", true));
  EXPECT_FALSE(watch.Ended("77 (sh) Z (x) R" + rest + "5000 9 9\n", true));
  EXPECT_TRUE(watch.Ended("77 (avrdude) S" + rest + "5012 9 9\n", true));
  // Text that is no stat line says nothing.
  bridge::ShellWatch unsure;
  EXPECT_FALSE(unsure.Ended("77 (sh", true));
  EXPECT_FALSE(unsure.Ended("77 (sh) S 1 2", true));
}

}  // namespace
