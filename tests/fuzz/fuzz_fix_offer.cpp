// The fix offers' readers of user and tool text: the MCU list append rule, the
// next slower clock of an entry, and the device signature in avrdude's output.
// Input: bytes up to the first NUL are the MCU list value, up to the second the
// entry, the rest tool output; the first three bytes also serve as a signature.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "programmer/device_signature.h"
#include "programmer/fix_offer.h"
#include "settings/mcu_list.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using programmer::DeviceSignature;

void CheckAddMcuEntry(const std::string& value, const std::string& entry, const fuzz::LeadTest& test) {
  const auto update = programmer::AddMcuEntry(value, entry, test.isLead);
  if (!update) {
    const bool entry_bad = entry.empty() || !fuzz::CharPositions(entry, ',', test.oracle).empty();
    FUZZ_CHECK(entry_bad || fuzz::EndsInLoneLead(value, test.oracle));
    return;
  }
  FUZZ_CHECK(!entry.empty() && fuzz::CharPositions(entry, ',', test.oracle).empty());
  const std::vector<std::string> old_entries = settings::SplitMcuTypeString(value, test.isLead);
  const std::vector<std::string> new_entries = settings::SplitMcuTypeString(update->value, test.isLead);
  FUZZ_CHECK(update->index < new_entries.size());
  if (!update->appended) {
    FUZZ_CHECK(update->value == value);
    return;
  }
  // Every old entry as it was, in order, and the new one last.
  std::vector<std::string> expected = value.empty() ? std::vector<std::string>{} : old_entries;
  expected.push_back(entry);
  FUZZ_CHECK(new_entries == expected);
  FUZZ_CHECK(update->index == expected.size() - 1);
}

// `result` is `entry` with one stretch replaced by `option`, or `entry` without
// its trailing blanks and with " " + option after it.
bool IsEntryWith(const std::string& entry, const std::string& result, const std::string& option) {
  const std::string added = " " + option;
  if (result.size() >= added.size() && result.compare(result.size() - added.size(), added.size(), added) == 0) {
    const std::string kept = result.substr(0, result.size() - added.size());
    bool only_blanks_cut = entry.compare(0, kept.size(), kept) == 0 && kept.size() <= entry.size();
    for (std::size_t i = kept.size(); only_blanks_cut && i < entry.size(); ++i)
      only_blanks_cut = fuzz::IsCWhiteSpace(static_cast<unsigned char>(entry[i]));
    if (only_blanks_cut) return true;
  }
  for (std::size_t k = result.find(option); k != std::string::npos; k = result.find(option, k + 1)) {
    const std::string head = result.substr(0, k);
    const std::string tail = result.substr(k + option.size());
    if (entry.compare(0, head.size(), head) == 0 && head.size() + tail.size() <= entry.size() &&
        entry.compare(entry.size() - tail.size(), tail.size(), tail) == 0)
      return true;
  }
  return false;
}

void CheckNextSlowerClock(const std::string& entry, const fuzz::LeadTest& test) {
  const auto next = programmer::NextSlowerClock(entry, test.isLead);
  if (!next) return;
  FUZZ_CHECK(next->option == "-B 32" || next->option == "-B 250");
  FUZZ_CHECK(IsEntryWith(entry, next->entry, next->option));
  // The steps end: after -B 32 comes -B 250, after that nothing.
  const auto then = programmer::NextSlowerClock(next->entry, test.isLead);
  if (next->option == "-B 250") {
    FUZZ_CHECK(!then);
  } else {
    FUZZ_CHECK(then && then->option == "-B 250");
    FUZZ_CHECK(!programmer::NextSlowerClock(then->entry, test.isLead));
  }
}

std::string Hex(uint8_t b, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  return std::string(1, digits[b >> 4]) + digits[b & 15];
}

void CheckDeviceSignature(const std::string& output, const DeviceSignature& sig) {
  // Whatever is found stands in the text in one of avrdude's two forms.
  if (const auto found = programmer::FindDeviceSignature(output)) {
    std::string lower;
    for (char c : output) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // Packed after 0x, or spaced with or without 0x before each byte.
    std::vector<std::string> forms = {Hex((*found)[0], false) + Hex((*found)[1], false) + Hex((*found)[2], false)};
    for (int prefixes = 0; prefixes < 8; ++prefixes) {
      std::string form;
      for (int i = 0; i < 3; ++i)
        form += (i ? " " : "") + std::string((prefixes >> i) & 1 ? "0x" : "") + Hex((*found)[i], false);
      forms.push_back(form);
    }
    bool present = false;
    for (const std::string& form : forms) present = present || lower.find(form) != std::string::npos;
    FUZZ_CHECK(present);
  }
  // A line of each version's form after any text is the one that counts.
  const std::string v7 = "avrdude: device signature = 0x" + Hex(sig[0], false) + Hex(sig[1], false) +
                         Hex(sig[2], false) + " (probably x)\n";
  const std::string v8 =
      "avrdude: Device signature = " + Hex(sig[0], true) + " " + Hex(sig[1], true) + " " + Hex(sig[2], true) + "\r\n";
  FUZZ_CHECK(programmer::FindDeviceSignature(output + "\n" + v7) == sig);
  FUZZ_CHECK(programmer::FindDeviceSignature(output + "\n" + v8) == sig);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t first = input.find('\0');
  const std::size_t second = first == std::string::npos ? std::string::npos : input.find('\0', first + 1);
  const std::string value = input.substr(0, first);
  const std::string entry = first == std::string::npos ? std::string() : input.substr(first + 1, second - first - 1);
  const std::string output = second == std::string::npos ? std::string() : input.substr(second + 1);
  for (const fuzz::LeadTest& test : fuzz::kLeadTests) {
    CheckAddMcuEntry(value, entry, test);
    CheckNextSlowerClock(entry, test);
    CheckNextSlowerClock(value, test);
  }
  DeviceSignature sig{};
  for (std::size_t i = 0; i < sig.size() && i < size; ++i) sig[i] = data[i];
  CheckDeviceSignature(output, sig);
  CheckDeviceSignature(input, sig);
  return 0;
}
