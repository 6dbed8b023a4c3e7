/*
 * Builds avrdude's -U words for reading back and verifying, and scans a verify's output for its
 * first difference. Each operation begins with its own blank, so they can be joined and put
 * straight after "-c usbasp" by ComposeOperationsCommand. The scan goes line by line and carries
 * two things from one line to the next: the memory named last and an address whose bytes are still
 * to come.
 */
#include "programmer/chip_check.h"

#include "programmer/command_line_quoting.h"

namespace programmer {

namespace {

std::string Operation(const char* memory, char mode, const std::string& file, const char* format,
                      mbcs::LeadByteTest isLead) {
  // An empty string adds nothing to the joined operations, so ReadBackOperations with two empty
  // names still gives the lock read alone.
  if (file.empty()) return std::string();
  return " -U " + QuoteArgument(std::string(memory) + ":" + mode + ":" + file + ":" + format, isLead);
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Needs a character that IsHexDigit accepts. Setting bit 0x20 folds capitals: 'B' is 0x42, becomes
// 0x62, and 0x62 - 'a' + 10 gives 11.
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// A "0x" number at `at`, at most `digits` hex digits after it; its end in `end`.
std::optional<std::uint32_t> HexAt(std::string_view text, std::size_t at, std::size_t digits, std::size_t& end) {
  if (at + 2 > text.size() || text[at] != '0' || (text[at + 1] | 0x20) != 'x') return std::nullopt;
  std::uint32_t value = 0;
  std::size_t i = at + 2;
  for (; i < text.size() && IsHexDigit(text[i]); ++i) {
    // One digit too many fails the whole number instead of cutting it: with a limit of 2, "0x1ff"
    // is refused, not read as 0x1f. The callers' largest limit, 8, just fills the 32 bits.
    if (i - at - 2 == digits) return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(HexValue(text[i]));
  }
  if (i == at + 2) return std::nullopt;
  end = i;
  return value;
}

// "0xff != 0x42" at `at`, blanks around the "!=", and 7.x's "input " before the file's byte.
bool BytesAt(std::string_view line, std::size_t at, std::uint8_t& chip, std::uint8_t& file, std::size_t& end) {
  std::size_t i = 0;
  const std::optional<std::uint32_t> a = HexAt(line, at, 2, i);
  if (!a) return false;
  while (i < line.size() && line[i] == ' ') ++i;
  if (line.substr(i, 2) != "!=") return false;
  i += 2;
  while (i < line.size() && line[i] == ' ') ++i;
  if (line.substr(i, 6) == "input ") i += 6;
  const std::optional<std::uint32_t> b = HexAt(line, i, 2, end);
  if (!b) return false;
  chip = static_cast<std::uint8_t>(*a);
  file = static_cast<std::uint8_t>(*b);
  return true;
}

}  // namespace

std::string ReadBackOperations(const std::string& flash, const std::string& eeprom, mbcs::LeadByteTest isLead) {
  return " -U lock:r:-:h" + Operation("flash", 'r', flash, "i", isLead) + Operation("eeprom", 'r', eeprom, "i", isLead);
}

std::string VerifyOperations(const std::string& flash, const std::string& eeprom, mbcs::LeadByteTest isLead) {
  return Operation("flash", 'v', flash, "a", isLead) + Operation("eeprom", 'v', eeprom, "a", isLead);
}

std::string EraseOperations() { return " -e"; }

std::optional<VerifyMismatch> FindVerifyMismatch(std::string_view output) {
  std::string memory;
  std::optional<std::uint32_t> pendingAddress;  // 6.x: the bytes follow on the next line
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t stop = output.find('\n', start);
    if (stop == std::string_view::npos) stop = output.size();
    std::string_view line = output.substr(start, stop - start);
    start = stop + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    const std::size_t verifying = line.find("verifying ");
    const std::size_t named = verifying == std::string_view::npos ? verifying : line.find(" memory", verifying);
    if (named != std::string_view::npos) {
      memory = std::string(line.substr(verifying + 10, named - verifying - 10));
      // An address left from one memory must not be paired with bytes printed for another.
      pendingAddress.reset();
      continue;
    }
    std::size_t end = 0;
    std::uint8_t chip = 0, file = 0;
    if (pendingAddress) {
      const std::size_t at = line.find_first_not_of(' ');
      if (at != std::string_view::npos && BytesAt(line, at, chip, file, end)) {
        return VerifyMismatch{memory, *pendingAddress, chip, file};
      }
      // Only the line right after the address may hold the bytes. When it does not, the address is
      // dropped and the same line still goes through the tests below.
      pendingAddress.reset();
    }
    const std::size_t first = line.find("first mismatch at byte ");
    if (first != std::string_view::npos) {
      pendingAddress = HexAt(line, first + 23, 8, end);
      continue;
    }
    // A difference where the programmer cannot write is what it must be, not a fault.
    if (line.find("(read only location)") != std::string_view::npos) continue;
    const std::size_t device = line.find("device ");
    // The order matters: `end` is usable only once BytesAt succeeds. "device 0xff != input 0x42 at
    // addr 0x001e" gives chip 255, file 66 and address 30.
    if (device != std::string_view::npos && BytesAt(line, device + 7, chip, file, end) &&
        line.substr(end, 9) == " at addr ") {
      const std::optional<std::uint32_t> address = HexAt(line, end + 9, 8, end);
      if (address) return VerifyMismatch{memory, *address, chip, file};
    }
  }
  return std::nullopt;
}

}  // namespace programmer
