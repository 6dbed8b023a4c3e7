// Fuse and lock values read back out of any tool output.
// - raw bytes: whatever ValuesRead finds, appending one more lone value line
//   finds exactly one more, and the same values come first;
// - a recipe of avrdude-like lines with values put in among them: exactly
//   those values come back, in order.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuses/fuse_command.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void CheckRawOutput(const uint8_t* data, size_t size) {
  const std::string output(reinterpret_cast<const char*>(data), size);
  for (std::size_t count = 0; count <= 8; ++count) {
    const auto values = fuses::ValuesRead(output, count);
    if (!values) continue;
    FUZZ_CHECK(values->size() == count);
    const auto more = fuses::ValuesRead(output + "\n0x5a\n", count + 1);
    FUZZ_CHECK(more.has_value());
    FUZZ_CHECK(std::vector<std::uint8_t>(more->begin(), more->end() - 1) == *values);
    FUZZ_CHECK(more->back() == 0x5A);
  }
}

void CheckMadeOutput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  std::string output;
  std::vector<std::uint8_t> put;
  while (provider.remaining_bytes() > 0 && put.size() < 16) {
    if (provider.ConsumeBool()) {
      const std::uint8_t value = provider.ConsumeIntegral<std::uint8_t>();
      char line[16];
      std::snprintf(line, sizeof line, provider.ConsumeBool() ? "0x%02x" : "0x%X", value);
      output += line;
      put.push_back(value);
    } else {
      // Any text that is not a lone hex number: it opens with a letter that no such line opens with.
      output += 'a';
      for (char c : provider.ConsumeBytesAsString(provider.ConsumeIntegralInRange<std::size_t>(0, 30)))
        output += (c == '\n') ? ' ' : c;
    }
    output += provider.ConsumeBool() ? "\r\n" : "\n";
  }
  const auto values = fuses::ValuesRead(output, put.size());
  FUZZ_CHECK(values.has_value());
  FUZZ_CHECK(*values == put);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckRawOutput(data, size);
  CheckMadeOutput(data, size);
  return 0;
}
