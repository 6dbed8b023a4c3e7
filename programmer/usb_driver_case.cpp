#include "programmer/usb_driver_case.h"

#include <algorithm>
#include <string_view>

namespace programmer {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

UsbaspDriverCase CaseOf(const PresentUsbasp& device) {
  if (device.problemCode != 0) return UsbaspDriverCase::NoUsableDriver;
  if (SameNoCase(device.service, "WinUSB") || SameNoCase(device.service, "libusbK"))
    return UsbaspDriverCase::DriverFine;
  if (SameNoCase(device.service, "libusb0")) return UsbaspDriverCase::Libusb0Driver;
  return UsbaspDriverCase::NoUsableDriver;
}

}  // namespace

UsbaspDriverCase ClassifyUsbaspDrivers(const std::vector<PresentUsbasp>& devices) {
  if (devices.empty()) return UsbaspDriverCase::NoDevice;
  UsbaspDriverCase found = UsbaspDriverCase::NoUsableDriver;
  for (const PresentUsbasp& device : devices) {
    const UsbaspDriverCase c = CaseOf(device);
    if (c == UsbaspDriverCase::DriverFine) return c;
    if (c == UsbaspDriverCase::Libusb0Driver) found = c;
  }
  return found;
}

}  // namespace programmer
