// The first difference of a verify, from any bytes; and a difference told in
// avrdude's own words among other lines comes back as it was told. A read is
// never kept unless the output shows a lock byte that allows reading.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuses/fuse_command.h"
#include "fuses/fuse_table.h"
#include "fuses/lock_reading.h"
#include "line/chip_check_verdict.h"
#include "programmer/chip_check.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly `size` bytes on the heap, so a read past the end is caught.
  std::unique_ptr<char[]> bytes(new char[size]);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  const std::optional<programmer::VerifyMismatch> any =
      programmer::FindVerifyMismatch(std::string_view(bytes.get(), size));
  if (any) FUZZ_CHECK(any->memory.find('\n') == std::string::npos);
  programmer::RunOutcome exited;
  exited.ending = programmer::RunOutcome::Ending::Exited;
  for (const char* part : {"m8", "t12", "nosuchpart"}) {
    const line::CheckVerdict read =
        line::JudgeCheck(programmer::ChipCheck::ReadBack, exited, std::string_view(bytes.get(), size), part);
    if (read.kind == line::CheckVerdict::Kind::Passed) {
      FUZZ_CHECK(read.lock.has_value());
      FUZZ_CHECK(!fuses::LockForbidsReading(fuses::FindFusePart(part), *read.lock));
    }
  }

  FuzzedDataProvider provider(data, size);
  std::string noise = provider.ConsumeRandomLengthString(80);
  // Noise that could be read as a difference or a memory's name of its own is left out.
  for (const char* word : {"device ", "mismatch", "verifying", "!="}) {
    if (noise.find(word) != std::string::npos) noise.clear();
  }
  const auto address = provider.ConsumeIntegral<std::uint32_t>();
  const auto chip = provider.ConsumeIntegral<std::uint8_t>();
  const auto file = provider.ConsumeIntegral<std::uint8_t>();
  const bool old = provider.ConsumeBool();
  const std::string memory = provider.ConsumeBool() ? "flash" : "eeprom";
  char told[160];
  if (old) {
    std::snprintf(told, sizeof told,
                  "avrdude: verifying %s memory against a.hex:\r\navrdude: verification error, first mismatch at "
                  "byte 0x%04x\r\n         0x%02x != 0x%02x\r\n",
                  memory.c_str(), address, chip, file);
  } else {
    std::snprintf(told, sizeof told,
                  "avrdude: verifying %s memory against a.hex\nwarning\n        device 0x%02x != input 0x%02x at "
                  "addr 0x%04x (error)\n",
                  memory.c_str(), chip, file, address);
  }
  const std::optional<programmer::VerifyMismatch> found =
      programmer::FindVerifyMismatch(noise + "\n" + told + noise + "\n");
  FUZZ_CHECK(found.has_value());
  FUZZ_CHECK(found->memory == memory && found->address == address && found->chip == chip && found->file == file);
  return 0;
}
