// Why avrdude could not open a USBasp, told from what Windows knows about the
// devices with the USBasp's USB ID 16C0:05DC (the Windows half asks SetupAPI).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace programmer {

// One present device with USB ID 16C0:05DC.
struct PresentUsbasp {
  std::string service;       // its driver service (SPDRP_SERVICE): "WinUSB", "libusbK", "libusb0"; empty for none
  unsigned problemCode = 0;  // the device manager's problem code (CM_PROB_*), 0 when it runs
};

enum class UsbaspDriverCase {
  NoDevice,        // Windows sees no USBasp: cable, USB port, the programmer's LED
  NoUsableDriver,  // no driver, a failed install or one libusb cannot use: install WinUSB with Zadig
  Libusb0Driver,   // libusb-win32's libusb0.sys
  DriverFine,      // WinUSB or libusbK running: another program may hold the USBasp
};

// One device that runs WinUSB or libusbK is enough for DriverFine: avrdude would have opened
// it had it been free. Failing that, one on libusb0 gives Libusb0Driver. A device with a
// problem code does not run whatever its service, and counts as NoUsableDriver, as does any
// service other than these three. Service names compare in any case.
UsbaspDriverCase ClassifyUsbaspDrivers(const std::vector<PresentUsbasp>& devices);

// Whether a hardware id names a USBasp: "USB\VID_16C0&PID_05DC", alone or with
// "&REV_0104" and the like after it, in any case.
bool IsUsbaspHardwareId(std::string_view hardwareId);

}  // namespace programmer
