// The fuse values production writes into every chip, as config.ini's Fuses key
// holds them ("m8: lfuse:0xE4 hfuse:0xD9": the part they were stored for, then
// the bytes), and whether they and the lock value are safe to write without a
// question: no one is there to type a part's name for each chip.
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

// The Fuses key: the part's avrdude id with a colon, a blank, then the list
// ("m8: lfuse:0xE4 hfuse:0xD9", as FuseSession::PlanProduction writes it). The part
// is empty for a list alone, as versions before the part was kept stored it.
struct ProductionFuses {
  std::string part;
  std::vector<FuseSetting> fuses;
};
std::optional<ProductionFuses> ParseProductionFuses(std::string_view text);

enum class ProductionFuseProblem {
  None,
  UnknownPart,        // the table lacks the part: nothing can be checked
  NotThePartsByte,    // a memory the part has no fuse byte of (detail: the memory)
  EndsIsp,            // RSTDISBL or DWEN programmed (detail: the bit)
  SpienOff,           // SPIEN unprogrammed
  UnnamedProgrammed,  // a bit without a name written as 0 (detail: the memory)
  NoPartStored,       // stored without its part, by an earlier version: never guessed
  OtherPart,          // stored for another part than the one selected (detail: the stored part)
};
struct ProductionFuseCheck {
  ProductionFuseProblem problem = ProductionFuseProblem::None;
  std::string detail;
};
ProductionFuseCheck CheckProductionFuses(const FusePart* part, const std::vector<FuseSetting>& fuses);
// Values stored for `storedPart` (ProductionFuses::part) against the part a run
// is for (avrdude's id, the MCU entry's first word): stored for that very part,
// and then as above.
ProductionFuseCheck CheckProductionFusesFor(std::string_view partId, std::string_view storedPart,
                                            const std::vector<FuseSetting>& fuses);

// A lock value may program (set to 0) only bits the part's lock byte has: a bit
// it lacks reads back as 1, and every chip would fail its verify.
enum class ProductionLockProblem {
  None,
  UnknownPart,        // the table lacks the part: its lock bits are not known
  UnnamedProgrammed,  // a bit the part lacks set to 0
};
struct ProductionLockCheck {
  ProductionLockProblem problem = ProductionLockProblem::None;
  std::uint8_t fitting = 0;  // the value with the bits the part lacks left at 1
};
ProductionLockCheck CheckProductionLock(const FusePart* part, std::uint8_t value);

}  // namespace fuses
