#include "fuses/lock_reading.h"

namespace fuses {

bool LockForbidsReading(const FusePart* part, std::uint8_t lock) {
  const int at = part ? FindItem(*part, "LB") : -1;
  if (at < 0) return (lock & 0x03) == 0;
  // The device data names value 0 of the field "further programming and verification disabled".
  return ItemAt(*part, at).ValueIn(lock) == 0;
}

}  // namespace fuses
