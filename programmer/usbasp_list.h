// The USBasps attached, as avrdude 7.3 tells of them, and the -P argument
// that makes a run use one of them and no other.
//
// `avrdude -c usbasp -p <any> -v -P usb:nomatch` opens every USBasp in turn,
// prints "avrdude: usbOpenDevice(): found USBasp, bus:device: B:D,
// serial_number: S" for each and, finding none whose serial ends in "nomatch",
// fails with "cannot find USB device". Its Windows build (libusb-1.0) prints
// the numbers as "1:5"; its Linux build (libusb-0.1) as "001:005". A USBasp
// without a serial number shows "?" on Linux and, on Windows, the product
// name "USBasp" that is still in 7.3's buffer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace programmer {

struct AttachedUsbasp {
  std::string shown;   // the serial number as avrdude printed it, "?" or "USBasp" for none
  std::string serial;  // the same, empty when the USBasp has none
  std::string bus;     // digits, as printed: "1" on Windows, "001" on Linux
  std::string device;  // likewise
};

struct UsbaspListing {
  enum class Kind {
    Listed,        // at least one USBasp answered
    NoUsbasp,      // avrdude found none: "cannot find USB device" and nothing listed
    AllHeld,       // none listed, and avrdude could not open some device with the IDs (held by another program)
    Unrecognised,  // neither: avrdude failed otherwise, or is older than 7.3 and lists nothing
  };
  Kind kind = Kind::Unrecognised;
  std::vector<AttachedUsbasp> usbasps;  // in avrdude's order; a line cut short by the end of the output is left out
  // "cannot open USB device" warnings: devices with the USBasp's IDs that another program holds.
  // A USBasp that a run is using at the time, one of our own included, is counted here and not listed.
  std::size_t unopened = 0;
};

// The listing in `output` (avrdude's text, any bytes; lines end in LF, CR LF or CR).
UsbaspListing ParseUsbaspListing(std::string_view output);

// The -P argument that makes avrdude 7.3 open usbasps[index] and no other of
// them: "usb:<serial>" when no other's serial ends as this one's does (7.3
// compares the ends) and it holds only [A-Za-z0-9._+#@-], else
// "usb:<bus>:<device>" as printed, when no other has that device number on a
// bus whose number starts with this one's (7.3 compares only as many digits as
// given). Nothing when neither picks it alone.
std::optional<std::string> PortArgument(const std::vector<AttachedUsbasp>& usbasps, std::size_t index);

// What a name given to usbasps[index] is kept under: its serial number, when
// it has one that no other attached USBasp shows. Bus and device numbers
// change on replugging, so a USBasp without its own serial number has none.
std::optional<std::string> IdentityKey(const std::vector<AttachedUsbasp>& usbasps, std::size_t index);

// True for an argument of the two forms PortArgument makes: one word that
// needs no quoting on any command line.
bool IsSafePortArgument(std::string_view port);

// `command` (one that ComposeCommand, ComposePollCommand or
// ComposeOperationsCommand made) with " -P <port>" right after "-c usbasp".
// Nothing when `port` is not safe or the command has no such word.
std::optional<std::string> WithPortArgument(const std::string& command, std::string_view port);

}  // namespace programmer
