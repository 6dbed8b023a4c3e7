#include "production/pending_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "production/production_log.h"

namespace {

using production::PendingLines;

// The log file as the program sees it: it takes text while it opens, and can
// be made to fail after some writes, as a full disk would, keeping part of the
// failed write's text.
struct FakeLog {
  std::string content;
  int writesLeft = 1000;
  std::size_t failedWriteKeeps = 0;
  bool Write(std::string_view text) {
    if (writesLeft-- <= 0) {
      content += text.substr(0, failedWriteKeeps);
      return false;
    }
    content += text;
    return true;
  }
  std::size_t Flush(PendingLines& pending) {
    return pending.WriteTo(std::string_view(content).substr(0, production::kLogStartBytes),
                           [this](std::string_view text) { return Write(text); });
  }
};

TEST(PendingLinesTest, ALockedFileKeepsTheLinesInOrderUntilItOpens) {
  PendingLines pending;
  FakeLog log;
  pending.Add("1\r\n");
  EXPECT_EQ(log.Flush(pending), 1u);
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(log.content, production::LogFileStart() + "1\r\n");

  // Excel holds the file: the next two runs' lines wait.
  pending.Add("2\r\n");
  pending.Add("3\r\n");
  EXPECT_EQ(pending.size(), 2u);

  // Released: the waiting lines go first, then the new one, and no second start.
  pending.Add("4\r\n");
  EXPECT_EQ(log.Flush(pending), 3u);
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(log.content, production::LogFileStart() + "1\r\n2\r\n3\r\n4\r\n");
}

TEST(PendingLinesTest, AFailedWriteStopsTheRestWhichKeepWaiting) {
  PendingLines pending;
  FakeLog log;
  log.content = "existing\r\n";
  for (const char* line : {"a\r\n", "b\r\n", "c\r\n"}) pending.Add(line);
  log.writesLeft = 1;
  EXPECT_EQ(log.Flush(pending), 1u);
  EXPECT_EQ(log.content, "existing\r\na\r\n");
  EXPECT_EQ(pending.size(), 2u);

  pending.Add("d\r\n");
  log.writesLeft = 1000;
  EXPECT_EQ(log.Flush(pending), 3u);
  EXPECT_EQ(log.content, "existing\r\na\r\nb\r\nc\r\nd\r\n");
}

TEST(PendingLinesTest, AStartThatCannotBeWrittenWritesNoLine) {
  PendingLines pending;
  FakeLog log;
  pending.Add("a\r\n");
  log.writesLeft = 0;
  EXPECT_EQ(log.Flush(pending), 0u);
  EXPECT_EQ(log.content, "");
  EXPECT_EQ(pending.size(), 1u);

  // Start written, first line not: next time the file is no longer empty and gets no second start.
  log.writesLeft = 1;
  EXPECT_EQ(log.Flush(pending), 0u);
  log.writesLeft = 1000;
  EXPECT_EQ(log.Flush(pending), 1u);
  EXPECT_EQ(log.content, production::LogFileStart() + "a\r\n");
}

TEST(PendingLinesTest, AStartCutShortByAFailedWriteIsCompletedBeforeTheFirstLine) {
  const std::size_t whole = production::LogFileStart().size();
  ASSERT_LT(whole, production::kLogStartBytes) << "the start is seen whole";
  const struct {
    const char* what;
    std::size_t kept;
  } cases[] = {
      {"nothing of it", 0},      {"part of the byte-order mark", 2}, {"the byte-order mark alone", 3},
      {"half of it", whole / 2}, {"all but its CR LF", whole - 2},   {"all of it, the flush failed", whole},
  };
  for (const auto& c : cases) {
    PendingLines pending;
    FakeLog log;
    pending.Add("a\r\n");
    log.writesLeft = 0;
    log.failedWriteKeeps = c.kept;
    EXPECT_EQ(log.Flush(pending), 0u) << c.what;
    EXPECT_EQ(log.content.size(), c.kept) << c.what;

    pending.Add("b\r\n");
    log.writesLeft = 1000;
    EXPECT_EQ(log.Flush(pending), 2u) << c.what;
    EXPECT_EQ(log.content, production::LogFileStart() + "a\r\nb\r\n") << c.what;
  }
}

// The file beside the log keeps the waiting lines across a close, a logoff or
// a crash; what a crash had written to the log already goes in only once.
TEST(PendingLinesTest, WaitingLinesSurviveInTheirFileAndGoInOnce) {
  PendingLines pending;
  pending.Add("a,1\r\n");
  pending.Add("b,2\r\n");
  pending.Add("c,3\r\n");
  const std::string kept = pending.Joined();
  EXPECT_EQ(kept, "a,1\r\nb,2\r\nc,3\r\n");

  const struct {
    const char* what;
    std::string kept, logEnd, left;
  } cases[] = {
      {"none written", kept, "head\r\nz,0\r\n", kept},
      {"two written before the crash", kept, "head\r\na,1\r\nb,2\r\n", "c,3\r\n"},
      {"all written", kept, "a,1\r\nb,2\r\nc,3\r\n", ""},
      {"a line is found only where a line starts", kept, "xa,1\r\n", kept},
      {"a last line cut short by the crash still counts", "a,1\r\nb,2", "", "a,1\r\nb,2\r\n"},
      {"an empty file", "", "a,1\r\n", ""},
  };
  for (const auto& c : cases) {
    PendingLines again;
    again.AddJoined(c.kept);
    again.DropWritten(c.logEnd);
    EXPECT_EQ(again.Joined(), c.left) << c.what;
  }
}

}  // namespace
