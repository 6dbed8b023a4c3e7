#include "programmer/file_placement.h"

#include "base/ascii_case.h"

#include "programmer/command_line_quoting.h"

namespace programmer {

namespace {

// Whether the single-byte characters at `pos` are ".eep", in any case.
bool DotEepAt(const std::string& s, std::size_t pos) {
  static const char kDotEep[] = ".eep";
  if (s.size() - pos < 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if (ascii::Lower(s[pos + i]) != kDotEep[i]) return false;
  }
  return true;
}

}  // namespace

bool LooksLikeEeprom(const std::string& path, mbcs::LeadByteTest isLead) {
  // Only the file's own name counts: a folder called x.eep.d holds any kind of file.
  std::size_t nameStart = 0;
  for (std::size_t pos = 0; pos < path.size(); pos += mbcs::CharLength(path, pos, isLead)) {
    if (mbcs::CharLength(path, pos, isLead) == 1 && (path[pos] == '\\' || path[pos] == '/')) nameStart = pos + 1;
  }
  for (std::size_t pos = nameStart; pos < path.size(); pos += mbcs::CharLength(path, pos, isLead)) {
    if (mbcs::CharLength(path, pos, isLead) != 1 || !DotEepAt(path, pos)) continue;
    // ".eep" is four single-byte characters: none of them can be a lead byte's partner.
    const std::size_t after = pos + 4;
    if (after == path.size() || path[after] == '.') return true;
  }
  return false;
}

Placement PlaceNames(const std::vector<GivenName>& names, DropSpot spot, mbcs::LeadByteTest isLead) {
  Placement placement;
  if (names.empty()) return placement;
  if (names.size() > 2) {
    placement.outcome = Placement::Outcome::TooMany;
    return placement;
  }
  for (const GivenName& given : names) {
    if (given.isFolder) {
      placement.outcome = Placement::Outcome::Folder;
      return placement;
    }
  }
  placement.outcome = Placement::Outcome::Placed;

  if (names.size() == 1) {
    const std::string& name = names[0].name;
    const bool eeprom = spot == DropSpot::EepromSlot || (spot == DropSpot::Elsewhere && LooksLikeEeprom(name, isLead));
    (eeprom ? placement.eeprom : placement.program) = name;
    return placement;
  }

  const bool firstEeprom = LooksLikeEeprom(names[0].name, isLead);
  const bool secondEeprom = LooksLikeEeprom(names[1].name, isLead);
  const bool swap = firstEeprom && !secondEeprom;
  placement.program = names[swap ? 1 : 0].name;
  placement.eeprom = names[swap ? 0 : 1].name;
  return placement;
}

std::vector<std::string> CommandLineArguments(const std::string& line, mbcs::LeadByteTest isLead) {
  std::vector<std::string> words = SplitCommandLine(line, isLead);
  if (!words.empty()) words.erase(words.begin());
  return words;
}

}  // namespace programmer
