/*
 * Builds journal text from records, reads it back, and checks which serials count as used or in
 * flight and which one may come next. Text from JournalLine goes through ReadJournal into a
 * JournalState, which NextSerialOf or RecoverJournal then works on. Recovery returns text to
 * append, so the tests join it to the old text and read the whole again, as a restarted program
 * would. The log of finished runs enters as a second source of used serials. Everything is held in
 * strings, with no file on disk.
 */
#include "production/serial_journal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using production::JournalKind;
using production::JournalLine;
using production::ReadJournal;

// The path holds backslashes, a space and a non-ASCII character, so the round trip also shows that
// a bench record keeps these intact.
const production::BenchIdentity kBench{"WORKSHOP-PC", 0xA1B2C3D4, "\\\\?\\C:\\线 1"};

// Nothing is put between the records, so each JournalLine must bring its own line end. That lets
// the tests add a whole record, a piece of one or recovery text with a plain +.
std::string Lines(std::initializer_list<production::JournalRecord> records) {
  std::string text;
  for (const auto& record : records) text += JournalLine(record);
  return text;
}

TEST(SerialJournalTest, RecordsReadBackAsTheyWereWritten) {
  const std::string text = Lines({{JournalKind::Bench, 0, kBench},
                                  {JournalKind::Mark, 1000, {}},
                                  {JournalKind::Spent, 1000, {}},
                                  {JournalKind::Mark, 1001, {}},
                                  {JournalKind::Kept, 1001, {}},
                                  {JournalKind::Mark, 1001, {}}});
  const production::JournalState state = ReadJournal(text);
  ASSERT_TRUE(state.bench);
  EXPECT_EQ(*state.bench, kBench);
  // 1001 was marked, kept and marked again. The second mark puts it back in flight, while 1000 was
  // settled by its Spent record.
  EXPECT_EQ(state.inFlight, 1001u);
  // The mark still in flight may be in a chip.
  EXPECT_EQ(state.highestUsed, 1001u);
  EXPECT_FALSE(state.tornEnd);
  // The neighbours 1000 and 1001 make one range with both ends included, not two ranges of one
  // serial each.
  ASSERT_EQ(state.ranges.size(), 1u);
  EXPECT_EQ(state.ranges[0].first, 1000u);
  EXPECT_EQ(state.ranges[0].last, 1001u);
}

TEST(SerialJournalTest, ALastRecordCutAtAnyByteIsTornAndADamagedOneBeforeItIsPassedOver) {
  const std::string good = Lines({{JournalKind::Bench, 0, kBench}, {JournalKind::Spent, 1000, {}}});
  const std::string last = JournalLine({JournalKind::Spent, 1001, {}});
  // The cuts run from one byte to all but the last byte. A cut of 0 would leave the good text
  // alone and a full-length one a whole record, and neither is torn. The serial in the cut record
  // does not count as used, so the highest stays at 1000.
  for (std::size_t cut = 1; cut < last.size(); ++cut) {
    const production::JournalState state = ReadJournal(good + last.substr(0, cut));
    EXPECT_TRUE(state.tornEnd) << "cut at " << cut;
    EXPECT_EQ(state.highestUsed, 1000u) << "cut at " << cut;
  }
  // A garbled digit fails the check as a cut does.
  std::string garbled = last;
  // Length and line end stay whole here, so a reader that looked only for missing bytes would take
  // this record as good.
  garbled[6] = '7';
  EXPECT_TRUE(ReadJournal(good + garbled).tornEnd);
  // Found and followed by what its recovery wrote, it no longer counts as torn.
  const production::JournalState mended = ReadJournal(good + last.substr(0, 9) + "\r\n" + last);
  // The line break closes the nine-byte piece off as a line of its own. It is then damage before
  // the last record, which is skipped, and the whole record after it brings the highest to 1001.
  EXPECT_FALSE(mended.tornEnd);
  EXPECT_EQ(mended.highestUsed, 1001u);
}

TEST(SerialJournalTest, NextSerialNeverAtOrBelowOneThatMayBeInAChip) {
  production::JournalState used = ReadJournal(Lines({{JournalKind::Spent, 1049, {}}}));
  struct Case {
    const char* what;
    std::optional<std::uint64_t> asked;
    std::optional<std::uint64_t> logHighest;
    std::optional<std::uint64_t> serial;
    bool lowered;
  };
  // The journal's highest is 1049 and the step is 1, so the floor is 1050. Asking for 2000 is
  // above it and stands; asking for 1000 gives 1050 with lowered set. A log that reaches 1100
  // moves the floor to 1101, so even 1050 is then too low. With nothing asked, nothing was
  // overruled and lowered stays false.
  const Case cases[] = {
      {"config agrees", 1050, std::nullopt, 1050, false},
      {"config raised by hand is taken", 2000, std::nullopt, 2000, false},
      {"config lower (an old copy saved) is not", 1000, std::nullopt, 1050, true},
      {"config unreadable: the journal serves", std::nullopt, std::nullopt, 1050, false},
      {"the log knows of a higher one", 1050, 1100, 1101, true},
  };
  for (const Case& c : cases) {
    const production::NextSerial next = production::NextSerialOf(used, c.asked, 1, c.logHighest);
    EXPECT_EQ(next.serial, c.serial) << c.what;
    EXPECT_EQ(next.lowered, c.lowered) << c.what;
  }
  // A journal missing with a log present: the log alone is the floor.
  EXPECT_EQ(production::NextSerialOf(ReadJournal(""), 1000, 10, 1490).serial, 1500u);
  // Nothing to go on at all.
  EXPECT_FALSE(production::NextSerialOf(ReadJournal(""), std::nullopt, 1, std::nullopt).serial);
  // A confirmed lower start, with the log's serials up to then waived.
  const production::JournalState restarted = ReadJournal(
      Lines({{JournalKind::Spent, 1049, {}}, {JournalKind::Waive, 1049, {}}, {JournalKind::Start, 1000, {}}}));
  // Both sources still hold 1049. The Waive record takes away the log's hold up to 1049 and the
  // Start record the journal's, so 1000 is accepted as asked. Without the waiver the log value
  // passed here would be a floor of its own.
  EXPECT_EQ(production::NextSerialOf(restarted, 1000, 1, 1049).serial, 1000u);
}

TEST(SerialJournalTest, RecoverySpendsTheSerialARunLeftInFlight) {
  const std::string marked = Lines({{JournalKind::Bench, 0, kBench}, {JournalKind::Mark, 1000, {}}});
  production::JournalRecovery recovery = production::RecoverJournal(ReadJournal(marked), 1001);
  // The mark of 1000 has no Spent or Kept record after it, so the chip may hold that serial.
  // Recovery gives it up; the second argument, 1001, is not needed because the text ends in a
  // whole record.
  EXPECT_EQ(recovery.spent, 1000u);
  EXPECT_EQ(ReadJournal(marked + recovery.append).highestUsed, 1000u);
  EXPECT_FALSE(ReadJournal(marked + recovery.append).inFlight);

  // A torn last record may have been the mark of the serial that was next.
  const std::string torn = marked + JournalLine({JournalKind::Spent, 1000, {}}) + "mark 10";
  recovery = production::RecoverJournal(ReadJournal(torn), 1001);
  // 1000 is already spent, so the serial given up is the second argument, the one that was next.
  // The cut text "mark 10" cannot say which serial it was for.
  EXPECT_EQ(recovery.spent, 1001u);
  // The appended text has to close the cut line before its own record, or the two would run
  // together and the end would still read as torn.
  const production::JournalState after = ReadJournal(torn + recovery.append);
  EXPECT_FALSE(after.tornEnd);
  EXPECT_EQ(after.highestUsed, 1001u);

  // Kept settles the mark of 1000 and the end is whole, so recovery has nothing to write.
  EXPECT_TRUE(production::RecoverJournal(ReadJournal(marked + JournalLine({JournalKind::Kept, 1000, {}})), 1000)
                  .append.empty());
}

TEST(SerialJournalTest, SeveralSerialsInFlightAreAllAboveTheNextAndAllSpentByRecovery) {
  const std::string flying = Lines({{JournalKind::Bench, 0, kBench},
                                    {JournalKind::Mark, 1000, {}},
                                    {JournalKind::Mark, 1001, {}},
                                    {JournalKind::Mark, 1002, {}},
                                    {JournalKind::Kept, 1001, {}}});
  production::JournalState state = ReadJournal(flying);
  // Kept takes 1001 out from between the other two, so settling one serial leaves the marks on
  // either side standing. The single inFlight value then gives 1002, the latest mark still open.
  EXPECT_EQ(state.flying, (std::vector<std::uint64_t>{1000, 1002}));
  EXPECT_EQ(state.inFlight, 1002u);
  // Appended, not read back: the marks still hold the next serial above them.
  production::JournalState live;
  for (const std::uint64_t serial : {1000u, 1001u})
    production::ApplyJournalRecord(live, {JournalKind::Mark, serial, {}});
  // The marks alone make the floor 1001 + 1 = 1002, though no serial has been spent.
  EXPECT_EQ(production::NextSerialOf(live, 1000, 1, std::nullopt).serial, 1002u);
  production::ApplyJournalRecord(live, {JournalKind::Kept, 1001, {}});
  // Keeping 1001 frees it for use again. 1000 is still in flight, so the next serial falls back to
  // 1001 and no further.
  EXPECT_EQ(production::NextSerialOf(live, 1000, 1, std::nullopt).serial, 1001u);

  production::JournalRecovery recovery = production::RecoverJournal(state, 1003);
  // 1003 was next but is not spent, since the journal's end is whole and no mark for it can have
  // been lost.
  EXPECT_EQ(recovery.spentAll, (std::vector<std::uint64_t>{1000, 1002}));
  production::JournalState after = ReadJournal(flying + recovery.append);
  EXPECT_TRUE(after.flying.empty());
  EXPECT_EQ(after.highestUsed, 1002u);

  // Torn with runs in flight: the last record may have been another USBasp's mark.
  const std::string torn = flying + "mark 10";
  recovery = production::RecoverJournal(ReadJournal(torn), 1003);
  EXPECT_EQ(recovery.spentAll, (std::vector<std::uint64_t>{1000, 1002, 1003}));
  after = ReadJournal(torn + recovery.append);
  EXPECT_FALSE(after.tornEnd);
  // The cut record adds 1003 to the two serials in flight. All three are spent, so the next is
  // 1004.
  EXPECT_EQ(production::NextSerialOf(after, 1000, 1, std::nullopt).serial, 1004u);
}

TEST(SerialJournalTest, HighestLoggedSerialReadsTheSerialColumnOfAnyLine) {
  // The rows hold what would upset a plain split at commas and line ends: a byte order mark, a
  // comma, doubled quotes and a line break inside quoted fields, and an empty serial.
  const std::string log =
      "\xEF\xBB\xBFtime,mcu,program,sha,eeprom,sha,serial,result\r\n"
      "t1,m8,\"a,b.hex\",x,\"say \"\"hi\"\"\",y,1049,ok\r\n"
      "t2,m8,\"two\r\nlines.hex\",x,e,y,998,ok\r\n"
      "t3,m8,p,x,e,y,,ok\r\n"
      "t4,m8,p,x,e,y,2000,\xE5\xA4\xB1\xE8\xB4\xA5\r\n";  // 失败: surely unwritten
  // The highest serial wins, not the last one, as 998 comes after 1049. The 2000 is passed over
  // because its row has a failed result.
  EXPECT_EQ(production::HighestLoggedSerial(log), 1049u);
  // Without a serial column there is no value at all, rather than a serial of 0.
  EXPECT_FALSE(production::HighestLoggedSerial("time,mcu\r\nt1,m8\r\n"));
}

}  // namespace
