#include "programmer/usbasp_list.h"

#include <algorithm>

namespace programmer {

namespace {

// usbasp.c's check_for_port_argument_match() and usbasp_open(), 7.3.
constexpr std::string_view kFound = "found USBasp, bus:device: ";
constexpr std::string_view kSerialLabel = ", serial_number: ";
constexpr std::string_view kCannotFind = "cannot find USB device";
constexpr std::string_view kCannotOpen = "cannot open USB device";
// What 7.3 shows for a USBasp without a serial number: libusb-0.1 turns the
// language list read as string 0 into "?"; libusb-1.0 refuses index 0 and
// leaves the product name in the buffer.
constexpr std::string_view kNoSerial[] = {"", "?", "USBasp"};

// libusb's bus and device numbers fit a byte; libusb-0.1 writes three digits.
constexpr std::size_t kNumberDigits = 3;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

bool IsSerialWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '.' || c == '_' || c == '+' ||
         c == '#' || c == '@' || c == '-';
}

bool IsNumber(std::string_view s) {
  return !s.empty() && s.size() <= kNumberDigits && std::all_of(s.begin(), s.end(), IsDigit);
}

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

std::size_t Count(std::string_view text, std::string_view word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + word.size())) ++n;
  return n;
}

// The digits at text[at...] up to `stop`: empty when anything else stands there.
std::string_view NumberBefore(std::string_view line, std::size_t& at, std::string_view stop) {
  const std::size_t end = line.find(stop, at);
  if (end == std::string_view::npos) return {};
  const std::string_view number = line.substr(at, end - at);
  at = end + stop.size();
  return IsNumber(number) ? number : std::string_view();
}

// One "found USBasp" line (its text without the line end), when whole.
std::optional<AttachedUsbasp> ParseFoundLine(std::string_view line) {
  const std::size_t found = line.find(kFound);
  if (found == std::string_view::npos) return std::nullopt;
  std::size_t at = found + kFound.size();
  const std::string_view bus = NumberBefore(line, at, ":");
  if (bus.empty()) return std::nullopt;
  const std::string_view device = NumberBefore(line, at, kSerialLabel);
  if (device.empty()) return std::nullopt;
  AttachedUsbasp usbasp;
  usbasp.bus = bus;
  usbasp.device = device;
  usbasp.shown = line.substr(at);
  if (std::find(std::begin(kNoSerial), std::end(kNoSerial), usbasp.shown) == std::end(kNoSerial)) {
    usbasp.serial = usbasp.shown;
  }
  return usbasp;
}

bool SameUsbasp(const AttachedUsbasp& a, const AttachedUsbasp& b) {
  return a.bus == b.bus && a.device == b.device && a.shown == b.shown;
}

}  // namespace

UsbaspListing ParseUsbaspListing(std::string_view output) {
  UsbaspListing listing;
  for (std::size_t begin = 0; begin < output.size();) {
    std::size_t end = begin;
    while (end < output.size() && !IsLineEnd(output[end])) ++end;
    // Without its line end the line may have been cut inside the serial number.
    if (end == output.size()) break;
    if (std::optional<AttachedUsbasp> usbasp = ParseFoundLine(output.substr(begin, end - begin))) {
      const bool again = std::any_of(listing.usbasps.begin(), listing.usbasps.end(),
                                     [&](const AttachedUsbasp& u) { return SameUsbasp(u, *usbasp); });
      if (!again) listing.usbasps.push_back(std::move(*usbasp));
    }
    begin = end + 1;
  }
  listing.unopened = Count(output, kCannotOpen);
  using Kind = UsbaspListing::Kind;
  if (!listing.usbasps.empty()) {
    listing.kind = Kind::Listed;
  } else if (listing.unopened > 0) {
    listing.kind = Kind::AllHeld;
  } else if (output.find(kCannotFind) != std::string_view::npos) {
    listing.kind = Kind::NoUsbasp;
  }
  return listing;
}

std::optional<std::string> PortArgument(const std::vector<AttachedUsbasp>& usbasps, std::size_t index) {
  if (index >= usbasps.size()) return std::nullopt;
  const AttachedUsbasp& me = usbasps[index];
  const std::string& serial = me.serial;
  if (!serial.empty() && std::all_of(serial.begin(), serial.end(), IsSerialWordChar)) {
    // The others as 7.3 compares them: by what it shows, "USBasp" of a USBasp without a serial number included.
    const auto sameEnd = std::count_if(usbasps.begin(), usbasps.end(),
                                       [&](const AttachedUsbasp& u) { return EndsWith(u.shown, serial); });
    if (sameEnd == 1 && EndsWith(me.shown, serial)) return "usb:" + serial;
  }
  if (!IsNumber(me.bus) || !IsNumber(me.device)) return std::nullopt;
  // 7.3 compares the bus number only over the digits given: "1" matches bus 10 as well.
  const auto sameNumbers = std::count_if(usbasps.begin(), usbasps.end(), [&](const AttachedUsbasp& u) {
    return u.bus.compare(0, me.bus.size(), me.bus) == 0 && u.device == me.device;
  });
  if (sameNumbers != 1) return std::nullopt;
  return "usb:" + me.bus + ":" + me.device;
}

std::optional<std::string> IdentityKey(const std::vector<AttachedUsbasp>& usbasps, std::size_t index) {
  if (index >= usbasps.size() || usbasps[index].serial.empty()) return std::nullopt;
  const std::string& serial = usbasps[index].serial;
  const auto same =
      std::count_if(usbasps.begin(), usbasps.end(), [&](const AttachedUsbasp& u) { return u.shown == serial; });
  if (same != 1) return std::nullopt;
  return serial;
}

bool IsSafePortArgument(std::string_view port) {
  constexpr std::string_view kUsb = "usb:";
  if (port.substr(0, kUsb.size()) != kUsb) return false;
  const std::string_view rest = port.substr(kUsb.size());
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return !rest.empty() && std::all_of(rest.begin(), rest.end(), IsSerialWordChar);
  return IsNumber(rest.substr(0, colon)) && IsNumber(rest.substr(colon + 1));
}

std::optional<std::string> WithPortArgument(const std::string& command, std::string_view port) {
  if (!IsSafePortArgument(port)) return std::nullopt;
  constexpr std::string_view kProgrammer = " -c usbasp";
  for (std::size_t at = command.find(kProgrammer); at != std::string::npos; at = command.find(kProgrammer, at + 1)) {
    const std::size_t end = at + kProgrammer.size();
    // The word itself, not the start of a longer one ("usbasp-clone").
    if (end < command.size() && command[end] != ' ' && !IsLineEnd(command[end])) continue;
    std::string changed = command;
    return changed.insert(end, " -P " + std::string(port));
  }
  return std::nullopt;
}

}  // namespace programmer
