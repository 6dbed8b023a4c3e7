#include "fuses/production_fuses.h"

#include "fuses/fuse_command.h"
#include "fuses/fuse_write.h"

namespace fuses {

std::optional<std::vector<FuseSetting>> ParseFuseList(std::string_view text) {
  std::vector<FuseSetting> fuses;
  while (true) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (text.empty()) break;
    std::size_t end = 0;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    const std::string_view pair = text.substr(0, end);
    text.remove_prefix(end);
    const std::size_t colon = pair.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    const std::string memory(pair.substr(0, colon));
    const auto value = ParseByte(pair.substr(colon + 1));
    if (!value) return {};
    for (const FuseSetting& seen : fuses)
      if (seen.memory == memory) return {};
    fuses.push_back({memory, *value});
  }
  if (fuses.empty()) return {};
  return fuses;
}

std::string FuseListText(const std::vector<FuseSetting>& fuses) {
  std::string text;
  for (const FuseSetting& fuse : fuses) text += (text.empty() ? "" : " ") + fuse.memory + ":" + ByteText(fuse.value);
  return text;
}

std::string FuseListOperations(const std::vector<FuseSetting>& fuses) {
  std::string ops;
  for (const FuseSetting& fuse : fuses) ops += " -U " + fuse.memory + ":w:" + ByteText(fuse.value) + ":m";
  return ops;
}

ProductionFuseCheck CheckProductionFuses(const FusePart* part, const std::vector<FuseSetting>& fuses) {
  if (!part) return {ProductionFuseProblem::UnknownPart, ""};
  for (const FuseSetting& fuse : fuses) {
    int index = -1;
    for (int i = 0; i < part->byteCount; ++i)
      if (fuse.memory == FuseMemoryName(*part, i)) index = i;
    if (index < 0) return {ProductionFuseProblem::NotThePartsByte, fuse.memory};
    for (int bit = 0; bit < 8; ++bit) {
      const char* name = FuseBitName(*part, index, bit);
      const bool programmed = (fuse.value & (1u << bit)) == 0;
      if (!name) {
        if (programmed) return {ProductionFuseProblem::UnnamedProgrammed, fuse.memory};
        continue;
      }
      if (programmed && EndsIsp(name)) return {ProductionFuseProblem::EndsIsp, name};
      if (!programmed && std::string_view(name) == "SPIEN") return {ProductionFuseProblem::SpienOff, name};
    }
  }
  return {};
}

}  // namespace fuses
