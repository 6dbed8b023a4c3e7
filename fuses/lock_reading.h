// What a chip's lock byte says about reading it back.
#pragma once

#include <cstdint>

#include "fuses/fuse_table.h"

namespace fuses {

// True when the lock bits forbid reading the memories: with LB1 and LB2 both
// programmed (lock mode 3), a read gives bytes that are not the chip's. Where
// the part's lock bits sit comes from the table (bits 1..2 on some old tinies);
// a part the table lacks is taken to have them at bits 0..1, as nearly all do.
bool LockForbidsReading(const FusePart* part, std::uint8_t lock);

}  // namespace fuses
