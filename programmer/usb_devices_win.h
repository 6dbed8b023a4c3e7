// What Windows knows about the USBasps plugged in: each present device with the
// USBasp's USB ID, its driver service and its problem code.
#pragma once

#include <vector>

#include "programmer/usb_driver_case.h"

namespace programmer {

// Empty when none is present, or when the system will not say.
std::vector<PresentUsbasp> PresentUsbasps();

}  // namespace programmer
