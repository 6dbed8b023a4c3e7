/*
 * Checks how the drivers of the connected programmers are summed up as one case, and which
 * hardware ids count as a USBasp. Both are tables of plain values passed to the functions under
 * test, so no device or Windows call is needed.
 */
#include "programmer/usb_driver_case.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using programmer::ClassifyUsbaspDrivers;
using programmer::PresentUsbasp;
using C = programmer::UsbaspDriverCase;

constexpr unsigned kFailedInstall = 28;  // CM_PROB_FAILED_INSTALL: no driver installed
constexpr unsigned kFailedStart = 10;    // CM_PROB_FAILED_START

TEST(UsbDriverCaseTest, DecisionTable) {
  struct Case {
    const char* what;
    std::vector<PresentUsbasp> devices;
    C expected;
  };
  // Each device is a driver service name and a problem code, 0 meaning no problem. A name counts
  // only with code 0, whatever its case, and an empty name is no driver even then. Over several
  // devices the best one decides: DriverFine comes before Libusb0Driver, and that before
  // NoUsableDriver. The mixed pair is listed both ways round to show that order does not matter.
  const Case cases[] = {
      {"no device", {}, C::NoDevice},
      {"no driver", {{"", kFailedInstall}}, C::NoUsableDriver},
      {"no driver and no problem code reported", {{"", 0}}, C::NoUsableDriver},
      {"WinUSB that failed to start", {{"WinUSB", kFailedStart}}, C::NoUsableDriver},
      {"libusb0 with a problem", {{"libusb0", kFailedStart}}, C::NoUsableDriver},
      {"a driver libusb cannot use", {{"usbser", 0}}, C::NoUsableDriver},
      {"libusb-win32", {{"libusb0", 0}}, C::Libusb0Driver},
      {"WinUSB", {{"WinUSB", 0}}, C::DriverFine},
      {"libusbK", {{"libusbK", 0}}, C::DriverFine},
      {"service names in another case", {{"WINUSB", 0}}, C::DriverFine},
      {"service names in another case", {{"LibUsb0", 0}}, C::Libusb0Driver},
      // With two programmers the one avrdude could have used decides.
      {"no driver and WinUSB", {{"", kFailedInstall}, {"WinUSB", 0}}, C::DriverFine},
      {"libusb0 and libusbK", {{"libusb0", 0}, {"libusbK", 0}}, C::DriverFine},
      {"no driver and libusb0", {{"", kFailedInstall}, {"libusb0", 0}}, C::Libusb0Driver},
      {"libusb0 and no driver", {{"libusb0", 0}, {"", kFailedInstall}}, C::Libusb0Driver},
      {"two without a driver", {{"", kFailedInstall}, {"", kFailedInstall}}, C::NoUsableDriver},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyUsbaspDrivers(c.devices), c.expected) << c.what;
}

TEST(UsbDriverCaseTest, UsbaspHardwareIds) {
  struct Case {
    const char* id;
    bool usbasp;
  };
  // After the four digits of the product id the text must end or go on with "&", so 05DC&REV_0104
  // matches and 05DC1 does not. Letter case is ignored, but the USB prefix is required: the same
  // numbers under HID are refused.
  const Case cases[] = {
      {"USB\\VID_16C0&PID_05DC&REV_0104", true},
      {"USB\\VID_16C0&PID_05DC", true},
      {"usb\\vid_16c0&pid_05dc&rev_0102", true},
      {"USB\\VID_16C0&PID_05DD", false},   // another V-USB product
      {"USB\\VID_16C0&PID_05DC1", false},  // not a product id of four digits
      {"USB\\VID_03EB&PID_C7B4", false},   // old firmware: avrdude's "old VID/PID" case
      {"HID\\VID_16C0&PID_05DC", false},
      {"USB\\VID_16C0&PID_05D", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(programmer::IsUsbaspHardwareId(c.id), c.usbasp) << c.id;
}

}  // namespace
