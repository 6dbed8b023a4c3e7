/*
 * Judges each device by its problem code first and its service name second, then lets the most
 * usable device speak for the whole list.
 */
#include "programmer/usb_driver_case.h"

#include <algorithm>
#include <string_view>

#include "base/ascii_case.h"

namespace programmer {
namespace {

UsbaspDriverCase CaseOf(const PresentUsbasp& device) {
  // Tested before the service, so a device on WinUSB with a nonzero problem code cannot count as
  // DriverFine.
  if (device.problemCode != 0) return UsbaspDriverCase::NoUsableDriver;
  if (ascii::SameNoCase(device.service, "WinUSB") || ascii::SameNoCase(device.service, "libusbK"))
    return UsbaspDriverCase::DriverFine;
  if (ascii::SameNoCase(device.service, "libusb0")) return UsbaspDriverCase::Libusb0Driver;
  return UsbaspDriverCase::NoUsableDriver;
}

}  // namespace

UsbaspDriverCase ClassifyUsbaspDrivers(const std::vector<PresentUsbasp>& devices) {
  if (devices.empty()) return UsbaspDriverCase::NoDevice;
  // Nothing sets the result back to this start value, so one libusb0 device and one without a
  // service give Libusb0Driver in either order.
  UsbaspDriverCase found = UsbaspDriverCase::NoUsableDriver;
  for (const PresentUsbasp& device : devices) {
    const UsbaspDriverCase c = CaseOf(device);
    if (c == UsbaspDriverCase::DriverFine) return c;
    if (c == UsbaspDriverCase::Libusb0Driver) found = c;
  }
  return found;
}

bool IsUsbaspHardwareId(std::string_view hardwareId) {
  constexpr std::string_view kUsbasp = "USB\\VID_16C0&PID_05DC";
  // The length test also guards the last line, which reads the character after the prefix.
  if (hardwareId.size() < kUsbasp.size() || !ascii::SameNoCase(hardwareId.substr(0, kUsbasp.size()), kUsbasp)) {
    return false;
  }
  // "PID_05DC1" would be another product.
  return hardwareId.size() == kUsbasp.size() || hardwareId[kUsbasp.size()] == '&';
}

}  // namespace programmer
