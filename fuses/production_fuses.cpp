/*
 * Reads the stored fuse text, turns fuse lists back into text or write operations, and checks fuse
 * and lock values against the part's table. ParseProductionFuses strips an optional part name and
 * leaves the rest to ParseFuseList, which accepts the whole list or nothing.
 * CheckProductionFusesFor compares the stored part with the current one before
 * CheckProductionFuses looks at any bit. The checks only report the first problem met; they change
 * no setting.
 */
#include "fuses/production_fuses.h"

#include "base/ascii_case.h"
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
    // The pair views the caller's characters, so shortening text on the next line leaves it
    // intact.
    const std::string_view pair = text.substr(0, end);
    text.remove_prefix(end);
    const std::size_t colon = pair.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    const std::string memory(pair.substr(0, colon));
    const auto value = ParseByte(pair.substr(colon + 1));
    if (!value) return {};
    // A memory named twice voids the list, even with equal values, so which value wins is never in
    // question.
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

std::optional<ProductionFuses> ParseProductionFuses(std::string_view text) {
  ProductionFuses stored;
  std::size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  std::size_t end = start;
  while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
  // A first word that ends in its only colon names the part; a byte's pair has its value after the colon.
  const std::string_view first = text.substr(start, end - start);
  // "m8:" has its first colon at 2, the last position, so it is a part; "lfuse:0xE4" has it at 5
  // of 10 characters and stays in the list. A lone ":" is left for ParseFuseList, which rejects
  // it.
  if (first.size() > 1 && first.find(':') == first.size() - 1) {
    stored.part = std::string(first.substr(0, first.size() - 1));
    text.remove_prefix(end);
  }
  auto list = ParseFuseList(text);
  if (!list) return {};
  stored.fuses = std::move(*list);
  return stored;
}

ProductionFuseCheck CheckProductionFuses(const FusePart* part, const std::vector<FuseSetting>& fuses) {
  if (!part) return {ProductionFuseProblem::UnknownPart, ""};
  for (const FuseSetting& fuse : fuses) {
    int index = -1;
    for (int i = 0; i < FuseByteCount(*part); ++i)
      if (fuse.memory == FuseMemoryName(*part, i)) index = i;
    if (index < 0) return {ProductionFuseProblem::NotThePartsByte, fuse.memory};
    // With covered bits 0x1F this is 0xE0: a value of 0xDF keeps only 0xC0 of it and is refused.
    // The cast drops the high bits that ~ sets when it widens to int; with them the comparison
    // could never be equal.
    const auto uncovered = static_cast<std::uint8_t>(~CoveredBits(*part, index));
    if ((fuse.value & uncovered) != uncovered) {
      return {ProductionFuseProblem::UnnamedProgrammed, fuse.memory};
    }
    for (int i = 0; i < ItemCount(*part); ++i) {
      const FuseItem item = ItemAt(*part, i);
      if (item.byte != index) continue;
      // Programmed is 0; RSTDISBL, DWEN and SPIEN are single bits.
      const bool programmed = item.ValueIn(fuse.value) == 0;
      if (programmed && EndsIsp(item.name)) return {ProductionFuseProblem::EndsIsp, item.name};
      if (!programmed && MeaningOf(item.name) == BitMeaning::SerialProgramming) {
        return {ProductionFuseProblem::SpienOff, item.name};
      }
    }
  }
  return {};
}

ProductionFuseCheck CheckProductionFusesFor(std::string_view partId, std::string_view storedPart,
                                            const std::vector<FuseSetting>& fuses) {
  // Tested first, since an empty name would otherwise be reported as another part with no name to
  // show.
  if (storedPart.empty()) return {ProductionFuseProblem::NoPartStored, ""};
  if (!ascii::SameNoCase(storedPart, partId)) return {ProductionFuseProblem::OtherPart, std::string(storedPart)};
  return CheckProductionFuses(FindFusePart(partId), fuses);
}

ProductionLockCheck CheckProductionLock(const FusePart* part, std::uint8_t value) {
  ProductionLockCheck check;
  if (!part) {
    check.problem = ProductionLockProblem::UnknownPart;
    return check;
  }
  // With covered bits 0x3F, 0x0F becomes 0xCF and is reported, while 0xCF comes back unchanged and
  // passes. For an unknown part fitting stays 0, so the problem must be looked at first.
  check.fitting = static_cast<std::uint8_t>(value | ~CoveredBits(*part, kLockByte));
  if (check.fitting != value) check.problem = ProductionLockProblem::UnnamedProgrammed;
  return check;
}

}  // namespace fuses
