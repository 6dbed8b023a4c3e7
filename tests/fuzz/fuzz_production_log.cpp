// Log lines from any texts: a CSV reader written here from RFC 4180 must get
// every field back, as given or with the ' that keeps a formula from running.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "production/production_log.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// One CSV record ending in CR LF, which must be all of `line`.
std::vector<std::string> ReadRecord(const std::string& line) {
  std::vector<std::string> fields(1);
  std::size_t i = 0;
  bool atFieldStart = true;
  while (true) {
    FUZZ_CHECK(i < line.size());
    const char c = line[i];
    if (atFieldStart && c == '"') {
      for (++i;; ++i) {
        FUZZ_CHECK(i < line.size());
        if (line[i] != '"') {
          fields.back() += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == '"') {
          fields.back() += '"';
          ++i;
        } else {
          break;
        }
      }
      ++i;
      atFieldStart = false;
      FUZZ_CHECK(i < line.size() && (line[i] == ',' || line[i] == '\r'));
      continue;
    }
    if (c == ',') {
      fields.emplace_back();
      atFieldStart = true;
    } else if (c == '\r') {
      FUZZ_CHECK(i + 2 == line.size() && line[i + 1] == '\n');
      return fields;
    } else {
      FUZZ_CHECK(c != '\n' && c != '"');  // outside quotes neither may stand
      fields.back() += c;
      atFieldStart = false;
    }
    ++i;
  }
}

std::string Expected(const std::string& text) {
  const bool formula = !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' ||
                                         text[0] == '\t' || text[0] == '\r');
  return formula ? "'" + text : text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  production::LogEntry entry;
  std::string* texts[] = {&entry.time,          &entry.mcu,        &entry.programFile,
                          &entry.programSha256, &entry.eepromFile, &entry.eepromSha256,
                          &entry.failure,       &entry.fuses,      &entry.lock};
  for (std::string* text : texts) *text = provider.ConsumeRandomLengthString(64);
  if (provider.ConsumeBool()) entry.serial = provider.ConsumeIntegral<std::uint64_t>();
  if (provider.ConsumeBool()) entry.exitStatus = provider.ConsumeIntegral<std::uint32_t>();
  if (provider.ConsumeBool()) entry.milliseconds = provider.ConsumeIntegral<std::uint64_t>();
  entry.result = static_cast<production::RunResult>(provider.ConsumeIntegralInRange<int>(0, 4));

  const std::vector<std::string> fields = ReadRecord(production::FormatLogLine(entry));
  FUZZ_CHECK(fields.size() == 13);
  FUZZ_CHECK(fields[0] == Expected(entry.time));
  FUZZ_CHECK(fields[1] == Expected(entry.mcu));
  FUZZ_CHECK(fields[2] == Expected(entry.programFile));
  FUZZ_CHECK(fields[3] == Expected(entry.programSha256));
  FUZZ_CHECK(fields[4] == Expected(entry.eepromFile));
  FUZZ_CHECK(fields[5] == Expected(entry.eepromSha256));
  FUZZ_CHECK(fields[6] == (entry.serial ? std::to_string(*entry.serial) : ""));
  FUZZ_CHECK(fields[7] == production::RunResultText(entry.result));
  // A crash status reads as Windows writes it, in hex.
  std::string status;
  if (entry.exitStatus) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(*entry.exitStatus));
    status = *entry.exitStatus >= 0x80000000u ? hex : std::to_string(*entry.exitStatus);
  }
  FUZZ_CHECK(fields[8] == status);
  if (entry.milliseconds) {
    // Tenths, rounded half up, as a decimal with one digit after the point.
    const std::uint64_t ms = *entry.milliseconds;
    const std::uint64_t tenths = ms / 100 + (ms % 100 >= 50);
    FUZZ_CHECK(fields[9] == std::to_string(tenths / 10) + "." + std::to_string(tenths % 10));
  } else {
    FUZZ_CHECK(fields[9].empty());
  }
  FUZZ_CHECK(fields[10] == Expected(entry.failure));
  FUZZ_CHECK(fields[11] == Expected(entry.fuses));
  FUZZ_CHECK(fields[12] == Expected(entry.lock));
  return 0;
}
