/*
 * Turns lists of avrdude memory names into -U words and turns the tool's printed output back into
 * byte values. The word builders rely on one ordering, fuse bytes first and the lock last, and a
 * read's values are told apart only by their place in that order. Nothing is kept between calls,
 * and text that doesn't parse comes back as an empty optional.
 */
#include "fuses/fuse_command.h"

namespace fuses {

namespace {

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
  // ParseByte would take "62" as well; the prefix is demanded here so that a bare number on a line
  // of other output isn't counted as a value.
  if (line.size() < 3 || line[0] != '0' || (line[1] != 'x' && line[1] != 'X')) return {};
  return ParseByte(line);
}

}  // namespace

std::optional<std::uint8_t> ParseByte(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // A lone "0x" keeps its prefix and then fails at the 'x'; "0X6" goes on as "6".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  // With at most two digits left the value cannot pass 0xFF, so the cast below loses nothing: "62"
  // gives 6 * 16 + 2 = 98.
  if (text.empty() || text.size() > 2) return {};
  int value = 0;
  for (char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return {};
    value = value * 16 + digit;
  }
  return static_cast<std::uint8_t>(value);
}

std::string ByteText(std::uint8_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[value >> 4] + kDigits[value & 0x0F];
}

std::string ReadOperations(const std::vector<std::string>& memories) {
  std::string ops;
  for (const auto& memory : memories) ops += " -U " + memory + ":r:-:h";
  return ops;
}

std::string WriteOperations(const std::vector<std::string>& memories, const FuseWrite& fuses, const LockWrite* lock) {
  std::string ops;
  // A default FuseWrite has byteCount 0 and adds nothing here, which lets a caller ask for the
  // lock's word alone.
  for (int index = 0; index < fuses.byteCount && index < static_cast<int>(memories.size()); ++index)
    if (fuses.changes[index]) ops += " -U " + memories[index] + ":w:" + ByteText(fuses.bytes[index]) + ":m";
  // The lock's memory is the last: "lock", or "lockbits" on the reduced-core tinys.
  if (lock && lock->changes && !memories.empty())
    ops += " -U " + memories.back() + ":w:" + ByteText(lock->value) + ":m";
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
  // One value too many or too few would shift the others onto the wrong memories, so the whole
  // reading is dropped.
  if (values.size() != count) return {};
  return values;
}

}  // namespace fuses
