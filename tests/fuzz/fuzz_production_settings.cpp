// [Production] from any key values: reading never fails, a serial error only
// ever comes with serials on and names a serial key, and what is written back
// reads back the same.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "production/production_settings.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr const char* kKeys[] = {"Enabled",        "Sound",        "Auto",       "SerialEnabled",
                                 "SerialAddress",  "SerialFormat", "SerialNext", "SerialStep",
                                 "SerialInFlight", "Succeeded",    "Failed"};
constexpr const char* kSerialKeys[] = {"SerialAddress", "SerialFormat", "SerialNext", "SerialStep", "SerialInFlight"};

production::ProductionSettingsRead Read(const std::map<std::string, std::string>& section) {
  return production::ReadProductionSettings([&section](const char* key) {
    const auto found = section.find(key);
    return found == section.end() ? std::string() : found->second;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  std::map<std::string, std::string> section;
  for (const char* key : kKeys) {
    if (provider.ConsumeBool()) section[key] = provider.ConsumeRandomLengthString(24);
  }
  const auto read = Read(section);
  const production::ProductionSettings& s = read.settings;
  if (read.serialError) {
    FUZZ_CHECK(s.serialEnabled);
    bool serialKey = false;
    for (const char* key : kSerialKeys) serialKey |= std::strcmp(read.serialError->key, key) == 0;
    FUZZ_CHECK(serialKey);
    FUZZ_CHECK(read.serialError->value == (section.count(read.serialError->key) ? section[read.serialError->key] : ""));
  }
  FUZZ_CHECK(s.serialAddress <= 0xFFFF);
  FUZZ_CHECK(s.serial.step >= 1);
  FUZZ_CHECK(s.serialFormat.width >= 1 &&
             s.serialFormat.width <= (s.serialFormat.encoding == production::SerialEncoding::Decimal ? 10u : 4u));

  std::map<std::string, std::string> written;
  for (const auto& v : production::ProductionSettingValues(s)) written[v.key] = v.value;
  const auto again = Read(written);
  FUZZ_CHECK(!again.serialError);
  const production::ProductionSettings& t = again.settings;
  FUZZ_CHECK(t.enabled == s.enabled && t.sound == s.sound && t.autoNext == s.autoNext &&
             t.serialEnabled == s.serialEnabled && t.serialAddress == s.serialAddress &&
             t.serialFormat == s.serialFormat && t.serial == s.serial && t.succeeded == s.succeeded &&
             t.failed == s.failed);
  return 0;
}
