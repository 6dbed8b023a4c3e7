// The fuse values production writes into every chip, as config.ini's Fuses key
// holds them ("lfuse:0xE4 hfuse:0xD9"), and whether they are safe to write
// without a question: no one is there to type a part's name for each chip.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuses/fuse_table.h"

namespace fuses {

struct FuseSetting {
  std::string memory;  // avrdude's name: "lfuse"
  std::uint8_t value = 0xFF;
};

// Blank-separated "memory:value" pairs, each memory once; nothing for any other text.
std::optional<std::vector<FuseSetting>> ParseFuseList(std::string_view text);
std::string FuseListText(const std::vector<FuseSetting>& fuses);
// " -U lfuse:w:0xE4:m ...", in the list's order.
std::string FuseListOperations(const std::vector<FuseSetting>& fuses);

enum class ProductionFuseProblem {
  None,
  UnknownPart,        // the table lacks the part: nothing can be checked
  NotThePartsByte,    // a memory the part has no fuse byte of (detail: the memory)
  EndsIsp,            // RSTDISBL or DWEN programmed (detail: the bit)
  SpienOff,           // SPIEN unprogrammed
  UnnamedProgrammed,  // a bit without a name written as 0 (detail: the memory)
};
struct ProductionFuseCheck {
  ProductionFuseProblem problem = ProductionFuseProblem::None;
  std::string detail;
};
ProductionFuseCheck CheckProductionFuses(const FusePart* part, const std::vector<FuseSetting>& fuses);

}  // namespace fuses
