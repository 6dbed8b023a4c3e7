// Placing dropped or given names into the two file slots, for any names.
// Input: a first byte choosing the spot and which names are folders, then the
// names separated by '\n'.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "programmer/file_placement.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using programmer::DropSpot;
using programmer::Placement;

std::string AsciiUpper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::string AsciiLower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The naming rule restated from its definition: the file's own name, after
// the last backslash or slash, split at its dots; a part after the first
// that is "eep", in any case, names an EEPROM image (x.eep, x.eep.hex).
bool NamedLikeEeprom(const std::string& path, mbcs::LeadByteTest oracle) {
  std::size_t nameStart = 0;
  for (char separator : {'\\', '/'}) {
    for (std::size_t at : fuzz::CharPositions(path, separator, oracle)) nameStart = std::max(nameStart, at + 1);
  }
  const std::string name = path.substr(nameStart);
  const std::vector<std::size_t> dots = fuzz::CharPositions(name, '.', oracle);
  for (std::size_t i = 0; i < dots.size(); ++i) {
    const std::size_t end = i + 1 < dots.size() ? dots[i + 1] : name.size();
    if (AsciiLower(name.substr(dots[i] + 1, end - dots[i] - 1)) == "eep") return true;
  }
  return false;
}

void Check(const std::vector<programmer::GivenName>& names, DropSpot spot, const fuzz::LeadTest& test) {
  const Placement placed = programmer::PlaceNames(names, spot, test.isLead);
  bool anyFolder = false;
  for (const auto& given : names) anyFolder = anyFolder || given.isFolder;

  if (names.empty())
    FUZZ_CHECK(placed.outcome == Placement::Outcome::Nothing);
  else if (names.size() > 2)
    FUZZ_CHECK(placed.outcome == Placement::Outcome::TooMany);
  else if (anyFolder)
    FUZZ_CHECK(placed.outcome == Placement::Outcome::Folder);
  else
    FUZZ_CHECK(placed.outcome == Placement::Outcome::Placed);
  if (placed.outcome != Placement::Outcome::Placed) {
    FUZZ_CHECK(!placed.program && !placed.eeprom);  // refused: nothing changes
    return;
  }

  if (names.size() == 1) {
    FUZZ_CHECK(placed.program.has_value() != placed.eeprom.has_value());
    const bool toEeprom =
        spot == DropSpot::EepromSlot || (spot == DropSpot::Elsewhere && NamedLikeEeprom(names[0].name, test.oracle));
    FUZZ_CHECK((toEeprom ? placed.eeprom : placed.program) == names[0].name);
    return;
  }

  // Two: one in each slot, wherever they were dropped.
  FUZZ_CHECK(placed.program && placed.eeprom);
  const bool firstEeprom = NamedLikeEeprom(names[0].name, test.oracle);
  const bool secondEeprom = NamedLikeEeprom(names[1].name, test.oracle);
  const bool swapped = firstEeprom && !secondEeprom;
  FUZZ_CHECK(*placed.program == names[swapped ? 1 : 0].name);
  FUZZ_CHECK(*placed.eeprom == names[swapped ? 0 : 1].name);
}

void CheckLooks(const std::string& path, const fuzz::LeadTest& test) {
  const bool eeprom = programmer::LooksLikeEeprom(path, test.isLead);
  if (eeprom != NamedLikeEeprom(path, test.oracle)) {
    std::fprintf(stderr, "%s: LooksLikeEeprom takes \"%s\" for %s, the naming rule for %s\n", test.name, path.c_str(),
                 eeprom ? "EEPROM" : "program", eeprom ? "program" : "EEPROM");
  }
  FUZZ_CHECK(eeprom == NamedLikeEeprom(path, test.oracle));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned flags = data[0];
  const DropSpot spot = flags % 3 == 0   ? DropSpot::Elsewhere
                        : flags % 3 == 1 ? DropSpot::ProgramSlot
                                         : DropSpot::EepromSlot;
  std::vector<programmer::GivenName> names;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (std::size_t start = 0; !rest.empty() && names.size() < 5;) {
    const std::size_t end = rest.find('\n', start);
    const bool folder = (flags >> (2 + names.size())) & 1;
    names.push_back({rest.substr(start, end == std::string::npos ? std::string::npos : end - start), folder});
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (const fuzz::LeadTest& test : fuzz::kLeadTests) {
    Check(names, spot, test);
    for (const auto& given : names) {
      CheckLooks(given.name, test);
      // Case does not matter, and neither does a folder in front of the name.
      CheckLooks(AsciiUpper(given.name), test);
      CheckLooks("C:\\x.eep.d\\" + given.name, test);
      // The name with ".eep" put in somewhere, in a case and with a dot after
      // or not as the flags say: ".eep" itself seldom turns up by chance.
      std::string eep = flags & 0x80 ? ".EeP" : ".eep";
      if (flags & 0x40) eep += '.';
      const std::size_t at =
          given.name.empty() ? 0 : static_cast<unsigned char>(given.name[0]) % (given.name.size() + 1);
      CheckLooks(given.name.substr(0, at) + eep + given.name.substr(at), test);
    }
  }
  return 0;
}
