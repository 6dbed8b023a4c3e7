// config.ini from any bytes: reading never fails, and setting one value
// reads back as set, changes no other value, and a second time changes nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "settings/ini_text.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

struct Place {
  const char* section;
  const char* key;
};

constexpr Place kWritten = {"LastPath", "SrcFilename"};
constexpr Place kOthers[] = {{"LastPath", "SrcEEPROMFilename"}, {"MCUType", "LastMCUType"}, {"lastpath ", "x"}};
// A plain value, one in code page 936 whose trail byte is ']', and none.
const char* const kValues[] = {"a.hex", "D:\\\xBE\x5D.hex", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const fuzz::LeadTest& test : fuzz::kLeadTests) {
    for (const char* value : kValues) {
      const std::string after = settings::WithIniValue(text, kWritten.section, kWritten.key, value, test.isLead);
      FUZZ_CHECK(settings::FindIniValue(after, kWritten.section, kWritten.key, test.isLead) == std::string(value));
      for (const Place& other : kOthers) {
        FUZZ_CHECK(settings::FindIniValue(after, other.section, other.key, test.isLead) ==
                   settings::FindIniValue(text, other.section, other.key, test.isLead));
      }
      FUZZ_CHECK(settings::WithIniValue(after, kWritten.section, kWritten.key, value, test.isLead) == after);
    }
  }
  return 0;
}
