/*
 * Fixes the bytes of the production log: the result words, the quoting of a CSV field, a whole
 * line, the rounding of the duration and the start of a new file. Each entry goes through
 * FormatLogLine and the returned text is compared, so no log file is opened. The header test and
 * the expected lines spell out the same thirteen columns, and a change to a column has to reach
 * both.
 */
#include "production/production_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using production::CsvField;
using production::LogEntry;
using production::RunResult;

// This file is UTF-8 and the test is built with a UTF-8 execution character
// set, so these literals are the bytes the log must hold.
TEST(ProductionLogTest, ResultsAreTheirChineseWordsInUtf8) {
  EXPECT_STREQ(production::RunResultText(RunResult::Succeeded), "成功");
  EXPECT_STREQ(production::RunResultText(RunResult::Failed), "失败");
  EXPECT_STREQ(production::RunResultText(RunResult::NotWritten), "未写入");
  EXPECT_STREQ(production::RunResultText(RunResult::Unknown), "未知");
  EXPECT_STREQ(production::RunResultText(RunResult::WrongChip), "型号不对");
}

// The first character decides on the apostrophe; the result is then quoted if it holds a comma, a
// quote or a line break, with inner quotes doubled. So =a,b first becomes '=a,b and then gets its
// quotes. A leading tab earns only the apostrophe, a leading carriage return both.
TEST(ProductionLogTest, QuotesFieldsAndDefusesFormulas) {
  struct Case {
    const char* text;
    const char* field;
  };
  const Case cases[] = {
      {"", ""},
      {"blink.hex", "blink.hex"},
      {"D:\\固件\\blink.hex", "D:\\固件\\blink.hex"},
      {"a,b.hex", "\"a,b.hex\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"lf\n", "\"lf\n\""},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"=1+1", "'=1+1"},
      {"+86", "'+86"},
      {"-B 32", "'-B 32"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"=a,b", "\"'=a,b\""},
      {"a=b", "a=b"},  // only the first character counts
      {"'quoted", "'quoted"},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

LogEntry Written() {
  LogEntry e;
  e.time = "2026-12-16T14:03:22+08:00";
  e.mcu = "m8 -B 32";
  e.programFile = "D:\\产品\\blink-m8.hex";
  e.programSha256 = "0123456789abcdef";
  e.eepromFile = "D:\\产品\\blink,m8.eep";
  e.eepromSha256 = "fedcba9876543210";
  e.serial = 1000;
  e.result = RunResult::Succeeded;
  e.exitStatus = 0;
  e.milliseconds = 12345;
  return e;
}

TEST(ProductionLogTest, ALineHoldsTheThirteenColumns) {
  EXPECT_EQ(production::FormatLogLine(Written()),
            "2026-12-16T14:03:22+08:00,m8 -B 32,D:\\产品\\blink-m8.hex,0123456789abcdef,\"D:\\产品\\blink,m8.eep\","
            "fedcba9876543210,1000,成功,0,12.3,,,\r\n");

  LogEntry fused = Written();
  fused.fuses = "lfuse:0xE4 hfuse:0xD9";
  fused.lock = "0xFC";
  // The plain line ends in three commas and CR LF. Leaving off its last four characters stops just
  // after the comma before the failure column, and up to there both lines are equal. What remains
  // is the empty failure, the fuses and the lock.
  EXPECT_EQ(production::FormatLogLine(fused).substr(production::FormatLogLine(Written()).size() - 4),
            ",lfuse:0xE4 hfuse:0xD9,0xFC\r\n");

  LogEntry failed = Written();
  failed.result = RunResult::Failed;
  failed.exitStatus = 1;
  failed.milliseconds = 950;
  failed.failure = production::KnownFailureShortName(programmer::KnownFailure::VerifyError);
  // Emptied fields keep their commas so that later columns do not shift: four commas stand between
  // the program's hash and the result.
  failed.eepromFile.clear();
  failed.eepromSha256.clear();
  failed.serial.reset();
  EXPECT_EQ(
      production::FormatLogLine(failed),
      "2026-12-16T14:03:22+08:00,m8 -B 32,D:\\产品\\blink-m8.hex,0123456789abcdef,,,,失败,1,1.0,verify-error,,\r\n");

  // A serial left in flight: known are only the time and the serial.
  LogEntry unknown;
  unknown.time = "2026-12-16T15:00:00+08:00";
  unknown.serial = 1001;
  unknown.result = RunResult::Unknown;
  // Exit status and duration were never set and come out empty; a 0 there would read as a run that
  // ended well.
  EXPECT_EQ(production::FormatLogLine(unknown), "2026-12-16T15:00:00+08:00,,,,,,1001,未知,,,,,\r\n");
}

TEST(ProductionLogTest, SecondsAreRoundedToATenth) {
  struct Case {
    std::uint64_t milliseconds;
    const char* seconds;
  };
  // Halves round up: 49 ms gives 0.0, 50 ms gives 0.1. 59999 ms carries to 60.0, and an hour stays
  // in seconds.
  const Case cases[] = {{0, "0.0"},   {49, "0.0"},     {50, "0.1"},     {949, "0.9"},    {950, "1.0"},
                        {999, "1.0"}, {12345, "12.3"}, {12350, "12.4"}, {59999, "60.0"}, {3600000, "3600.0"}};
  for (const Case& c : cases) {
    LogEntry e;
    e.milliseconds = c.milliseconds;
    const std::string line = production::FormatLogLine(e);
    // The commas on both sides make the match a whole column; a bare 0.0 would also be found
    // inside 3600.0.
    EXPECT_NE(line.find(std::string(",") + c.seconds + ","), std::string::npos) << c.milliseconds << ": " << line;
  }
}

TEST(ProductionLogTest, ANewFileStartsWithTheMarkAndTheColumnNames) {
  const std::string start = production::LogFileStart();
  // The first three bytes are the UTF-8 byte order mark, by which spreadsheet programs can tell
  // the encoding of the Chinese names.
  EXPECT_EQ(start,
            "\xEF\xBB\xBF"
            "时间,MCU,程序文件,程序 SHA-256,EEPROM 文件,EEPROM "
            "SHA-256,序列号,结果,退出码,用时(秒),失败原因,熔丝位,加密位\r\n");
}

TEST(ProductionLogTest, EveryKnownFailureHasItsOwnShortName) {
  using programmer::KnownFailure;
  // This list is kept by hand: a new KnownFailure value is covered only once it is added here.
  const KnownFailure all[] = {KnownFailure::NoUsbDevice,      KnownFailure::OldFirmwareIds,
                              KnownFailure::TargetNoAnswer,   KnownFailure::InvalidSignature,
                              KnownFailure::WrongChip,        KnownFailure::VerifyError,
                              KnownFailure::FileNotReadable,  KnownFailure::UnknownPart,
                              KnownFailure::ConfigUnreadable, KnownFailure::ProgrammerBusy};
  std::vector<std::string> names;
  for (KnownFailure kind : all) {
    const std::string name = production::KnownFailureShortName(kind);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(CsvField(name), name) << "a name needs no quoting";
    for (const std::string& other : names) EXPECT_NE(name, other);
    names.push_back(name);
  }
}

}  // namespace
