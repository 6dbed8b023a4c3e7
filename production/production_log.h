// One line of 写芯片记录.csv, the production log beside the program: a CSV
// file in UTF-8 with a byte-order mark, which Excel on a Chinese Windows opens
// as Chinese. The texts given here are UTF-8 already; the program turns its
// code page 936 names into UTF-8 before they come in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "programmer/known_failures.h"

namespace production {

enum class RunResult {
  Succeeded,   // 成功
  Failed,      // 失败
  NotWritten,  // 未写入: stopped before avrdude wrote anything
  Unknown,     // 未知: a run that never ended (a serial left in flight)
  WrongChip,   // 型号不对: hands-free, a chip of another part was passed over
};

// The result as the log shows it, in UTF-8.
const char* RunResultText(RunResult result);

// An English short name ("verify-error") for the log's last column.
const char* KnownFailureShortName(programmer::KnownFailure failure);
// The last column when the program file changed while avrdude wrote it.
inline constexpr char kProgramChangedName[] = "program-file-changed";

struct LogEntry {
  std::string time;  // local, ISO 8601: "2026-12-16T14:03:22+08:00"
  std::string mcu;   // the MCU entry as chosen, "m8 -B 32"
  std::string programFile;
  std::string programSha256;  // all 64 hex digits; "" without a file
  std::string eepromFile;
  std::string eepromSha256;
  std::optional<std::uint64_t> serial;
  RunResult result = RunResult::NotWritten;
  std::optional<std::uint32_t> exitStatus;    // none when avrdude did not run, or did not end
  std::optional<std::uint64_t> milliseconds;  // shown as seconds with one decimal
  std::string failure;                        // the first known failure's short name, or ""
  std::string fuses;                          // the fuse values the run wrote, "lfuse:0xE4 hfuse:0xD9", or ""
  std::string lock;                           // the lock value it set last, "0xFC", or ""
  // The USBasp that wrote it when several are attached, as the sockets' view
  // names it; "" with one. Only then does the line gain a last column: a log
  // kept with one USBasp reads as it always did.
  std::string usbasp;
};

// The log line for `entry`, ending in CR LF.
std::string FormatLogLine(const LogEntry& entry);

// What a new or empty log file begins with: the byte-order mark and a line naming the columns.
std::string LogFileStart();

// One CSV field (RFC 4180): quoted when it holds a quote, a comma, CR or LF,
// with its quotes doubled. A field that begins with = + - @, a tab or CR gets
// a leading ' so that a spreadsheet takes it as text, not as a formula: the
// cell then shows that ' in front of the text.
std::string CsvField(std::string_view text);

}  // namespace production
