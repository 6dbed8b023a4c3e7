#include "fuses/fuse_command.h"

#include <cstdio>

namespace fuses {

namespace {

std::string Hex(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "0x62", with or without the blanks and CR a pipe leaves around it.
std::optional<std::uint8_t> LoneHexByte(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  if (line.size() < 3 || line.size() > 4 || line[0] != '0' || (line[1] != 'x' && line[1] != 'X')) return {};
  int value = 0;
  for (char c : line.substr(2)) {
    const int digit = HexDigit(c);
    if (digit < 0) return {};
    value = value * 16 + digit;
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace

std::string ReadOperations(const std::vector<std::string>& memories) {
  std::string ops;
  for (const auto& memory : memories) ops += " -U " + memory + ":r:-:h";
  return ops;
}

std::string WriteOperations(const std::vector<std::string>& memories, const FuseWrite& fuses, const LockWrite* lock) {
  std::string ops;
  for (int index = 0; index < fuses.byteCount && index < static_cast<int>(memories.size()); ++index)
    if (fuses.changes[index]) ops += " -U " + memories[index] + ":w:" + Hex(fuses.bytes[index]) + ":m";
  if (lock && lock->changes) ops += " -U lock:w:" + Hex(lock->value) + ":m";
  return ops;
}

std::optional<std::vector<std::uint8_t>> ValuesRead(std::string_view output, std::size_t count) {
  std::vector<std::uint8_t> values;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    const std::string_view line = output.substr(0, end);
    if (const auto value = LoneHexByte(line)) values.push_back(*value);
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  if (values.size() != count) return {};
  return values;
}

}  // namespace fuses
