/*
 * Builds the text of the production log, both its opening and its lines, without touching a file.
 * An entry becomes a row of strings in a fixed order, each passed through CsvField and joined by
 * commas. Only position ties a value to its heading, so the row in FormatLogLine and the names in
 * kColumns must keep the same order and length.
 */
#include "production/production_log.h"

#include "base/number_text.h"

namespace production {

namespace {

// UTF-8 bytes written out, so the text does not depend on the compiler's
// execution character set (the program's is code page 936).
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr const char* kColumns[] = {
    "\xE6\x97\xB6\xE9\x97\xB4",  // 时间
    "MCU",
    "\xE7\xA8\x8B\xE5\xBA\x8F\xE6\x96\x87\xE4\xBB\xB6",  // 程序文件
    "\xE7\xA8\x8B\xE5\xBA\x8F SHA-256",                  // 程序 SHA-256
    "EEPROM \xE6\x96\x87\xE4\xBB\xB6",                   // EEPROM 文件
    "EEPROM SHA-256",
    "\xE5\xBA\x8F\xE5\x88\x97\xE5\x8F\xB7",              // 序列号
    "\xE7\xBB\x93\xE6\x9E\x9C",                          // 结果
    "\xE9\x80\x80\xE5\x87\xBA\xE7\xA0\x81",              // 退出码
    "\xE7\x94\xA8\xE6\x97\xB6(\xE7\xA7\x92)",            // 用时(秒)
    "\xE5\xA4\xB1\xE8\xB4\xA5\xE5\x8E\x9F\xE5\x9B\xA0",  // 失败原因
    "\xE7\x86\x94\xE4\xB8\x9D\xE4\xBD\x8D",              // 熔丝位
    "\xE5\x8A\xA0\xE5\xAF\x86\xE4\xBD\x8D",              // 加密位
};

}  // namespace

const char* RunResultText(RunResult result) {
  switch (result) {
    case RunResult::Succeeded:
      return "\xE6\x88\x90\xE5\x8A\x9F";  // 成功
    case RunResult::Failed:
      return "\xE5\xA4\xB1\xE8\xB4\xA5";  // 失败
    case RunResult::NotWritten:
      return "\xE6\x9C\xAA\xE5\x86\x99\xE5\x85\xA5";  // 未写入
    case RunResult::Unknown:
      return "\xE6\x9C\xAA\xE7\x9F\xA5";  // 未知
    case RunResult::WrongChip:
      return "\xE5\x9E\x8B\xE5\x8F\xB7\xE4\xB8\x8D\xE5\xAF\xB9";  // 型号不对
  }
  return "";
}

const char* KnownFailureShortName(programmer::KnownFailure failure) {
  using programmer::KnownFailure;
  switch (failure) {
    case KnownFailure::NoUsbDevice:
      return "no-usbasp";
    case KnownFailure::OldFirmwareIds:
      return "old-usbasp-firmware";
    case KnownFailure::TargetNoAnswer:
      return "target-no-answer";
    case KnownFailure::InvalidSignature:
      return "invalid-signature";
    case KnownFailure::WrongChip:
      return "wrong-chip";
    case KnownFailure::VerifyError:
      return "verify-error";
    case KnownFailure::FileNotReadable:
      return "file-not-readable";
    case KnownFailure::UnknownPart:
      return "unknown-part";
    case KnownFailure::ConfigUnreadable:
      return "avrdude-conf-missing";
    case KnownFailure::ProgrammerBusy:
      return "usbasp-busy";
  }
  return "";
}

std::string CsvField(std::string_view text) {
  std::string field;
  if (!text.empty()) {
    const char first = text.front();
    // The ' goes in before the quoting test, so it lands inside the quotes: =A1,B1 becomes
    // "'=A1,B1".
    if (first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r') field = "'";
  }
  field += text;
  // A field without these characters goes out bare.
  if (field.find_first_of("\",\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (char c : field) {
    // Doubles a quote within the field: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string FormatLogLine(const LogEntry& entry) {
  // An absent optional gives an empty string rather than no field, which keeps the later values
  // under their own headings.
  const std::string fields[] = {
      entry.time,
      entry.mcu,
      entry.programFile,
      entry.programSha256,
      entry.eepromFile,
      entry.eepromSha256,
      entry.serial ? numtext::Decimal(*entry.serial) : std::string(),
      RunResultText(entry.result),
      entry.exitStatus ? numtext::ExitStatus(*entry.exitStatus) : std::string(),
      entry.milliseconds ? numtext::Seconds(*entry.milliseconds) : std::string(),
      entry.failure,
      entry.fuses,
      entry.lock,
  };
  std::string line;
  for (const std::string& field : fields) {
    // Comparing addresses finds the first field whatever its text; comparing contents would drop
    // the comma before a later field equal to it.
    if (&field != fields) line += ',';
    line += CsvField(field);
  }
  // Goes after the thirteen fixed fields, so it shifts none of them; kColumns has no name for it.
  if (!entry.usbasp.empty()) line += ',' + CsvField(entry.usbasp);
  return line + "\r\n";
}

std::string LogFileStart() {
  // The byte-order mark must be the very first bytes of the file, so the first column name follows
  // it with no comma.
  std::string start = kByteOrderMark;
  for (const char* column : kColumns) {
    if (column != kColumns[0]) start += ',';
    start += column;
  }
  return start + "\r\n";
}

}  // namespace production
