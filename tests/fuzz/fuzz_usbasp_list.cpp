// The USBasps avrdude 7.3 lists, from any bytes, and the -P arguments that pick them.
// Input: the tool's output as it is. Drawn from it as well: a listing of
// USBasps with any serial numbers and numbers, put among other lines, that
// must come back whole; and a port argument and file names for a command.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "programmer/command.h"
#include "programmer/command_line_quoting.h"
#include "programmer/usbasp_list.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using programmer::AttachedUsbasp;

constexpr std::string_view kMarker = "found USBasp, bus:device: ";

bool IsDigits(const std::string& s, std::size_t most) {
  return !s.empty() && s.size() <= most && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// check_for_port_argument_match() of avrdude 7.3: the judge of the arguments.
bool AvrdudeTakes(const std::string& port, const AttachedUsbasp& u) {
  if (port.compare(0, 4, "usb:") != 0) return false;
  const std::string rest = port.substr(4);
  const std::size_t colon = rest.find(':');
  if (colon != std::string::npos) {
    if (std::strncmp(rest.c_str(), u.bus.c_str(), colon) != 0) return false;
    return u.device == rest.substr(colon + 1);
  }
  return !rest.empty() && EndsWith(u.shown, rest);
}

bool IsPlainSerial(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '+' || c == '#' || c == '@' || c == '-';
  });
}

void CheckListing(const programmer::UsbaspListing& listing) {
  using Kind = programmer::UsbaspListing::Kind;
  FUZZ_CHECK((listing.kind == Kind::Listed) == !listing.usbasps.empty());
  FUZZ_CHECK(listing.kind != Kind::AllHeld || listing.unopened > 0);
  const std::vector<AttachedUsbasp>& all = listing.usbasps;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const AttachedUsbasp& u = all[i];
    FUZZ_CHECK(IsDigits(u.bus, 3) && IsDigits(u.device, 3));
    FUZZ_CHECK(u.shown.find_first_of("\r\n") == std::string::npos);
    const bool none = u.shown.empty() || u.shown == "?" || u.shown == "USBasp";
    FUZZ_CHECK(u.serial == (none ? std::string() : u.shown));
    for (std::size_t j = 0; j < i; ++j) {
      FUZZ_CHECK(!(all[j].bus == u.bus && all[j].device == u.device && all[j].shown == u.shown));
    }

    // An argument picks this one and no other, as avrdude compares; and one is
    // given whenever one of the two forms would do.
    const std::optional<std::string> port = programmer::PortArgument(all, i);
    std::size_t sameEnd = 0, sameNumbers = 0;
    for (const AttachedUsbasp& other : all) {
      sameEnd += EndsWith(other.shown, u.serial);
      sameNumbers += AvrdudeTakes("usb:" + u.bus + ":" + u.device, other);
    }
    const bool bySerial = IsPlainSerial(u.serial) && sameEnd == 1;
    FUZZ_CHECK(port.has_value() == (bySerial || sameNumbers == 1));
    if (bySerial) FUZZ_CHECK(*port == "usb:" + u.serial);
    if (port) {
      FUZZ_CHECK(programmer::IsSafePortArgument(*port));
      for (std::size_t j = 0; j < all.size(); ++j) FUZZ_CHECK(AvrdudeTakes(*port, all[j]) == (i == j));
    }

    const std::optional<std::string> key = programmer::IdentityKey(all, i);
    std::size_t sameShown = 0;
    for (const AttachedUsbasp& other : all) sameShown += other.shown == u.serial;
    FUZZ_CHECK(key.has_value() == (!u.serial.empty() && sameShown == 1));
    if (key) FUZZ_CHECK(*key == u.serial);
  }
}

std::string LineEnd(FuzzedDataProvider& provider) { return provider.ConsumeBool() ? "\r\n" : "\n"; }

// Text for one line: no line end in it, and no listing line of its own.
std::string Noise(FuzzedDataProvider& provider) {
  std::string s = provider.ConsumeRandomLengthString(60);
  s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }), s.end());
  if (s.find(kMarker) != std::string::npos) s.clear();
  return s;
}

std::string Number(FuzzedDataProvider& provider) {
  std::string n = std::to_string(provider.ConsumeIntegralInRange<int>(0, 255));
  if (provider.ConsumeBool()) n.insert(0, 3 - n.size(), '0');  // libusb-0.1's form
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly `size` bytes on the heap, so a read past the end is caught.
  std::unique_ptr<char[]> bytes(new char[size]);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  CheckListing(programmer::ParseUsbaspListing(std::string_view(bytes.get(), size)));

  // A listing among other lines comes back as it was told, once each.
  FuzzedDataProvider provider(data, size);
  std::vector<AttachedUsbasp> told;
  std::string output = Noise(provider) + LineEnd(provider);
  for (int n = provider.ConsumeIntegralInRange<int>(0, 5); n > 0; --n) {
    AttachedUsbasp u;
    u.bus = Number(provider);
    u.device = Number(provider);
    if (!told.empty() && provider.ConsumeBool())
      u.shown = told.back().shown;  // a serial number twice
    else
      u.shown = provider.PickValueInArray({std::string("?"), std::string("USBasp"), Noise(provider)});
    u.serial = (u.shown == "?" || u.shown == "USBasp" || u.shown.empty()) ? std::string() : u.shown;
    output += (provider.ConsumeBool() ? "avrdude: usbOpenDevice(): " : Noise(provider)) + std::string(kMarker) + u.bus +
              ":" + u.device + ", serial_number: " + u.shown + LineEnd(provider);
    if (provider.ConsumeBool()) output += Noise(provider) + LineEnd(provider);
    const bool again = std::any_of(told.begin(), told.end(), [&](const AttachedUsbasp& t) {
      return t.bus == u.bus && t.device == u.device && t.shown == u.shown;
    });
    if (!again) told.push_back(u);
  }
  const programmer::UsbaspListing listing = programmer::ParseUsbaspListing(output);
  CheckListing(listing);
  FUZZ_CHECK(listing.usbasps.size() == told.size());
  for (std::size_t i = 0; i < told.size(); ++i) {
    const AttachedUsbasp& a = listing.usbasps[i];
    const AttachedUsbasp& b = told[i];
    FUZZ_CHECK(a.shown == b.shown && a.serial == b.serial && a.bus == b.bus && a.device == b.device);
  }

  // A safe port argument adds exactly two words after the programmer's, and nothing else.
  const std::string port = provider.ConsumeRandomLengthString(20);
  const std::string flash = provider.ConsumeRandomLengthString(20);
  const std::string command =
      programmer::ComposeCommand(programmer::CommandForm::Run, "m8", flash, "e.hex", mbcs::IsLeadByteCp936);
  const std::optional<std::string> with = programmer::WithPortArgument(command, port);
  FUZZ_CHECK(with.has_value() == programmer::IsSafePortArgument(port));
  if (with) {
    std::vector<std::string> words =
        programmer::SplitCommandLine(programmer::StartLine(command), mbcs::IsLeadByteCp936);
    FUZZ_CHECK(words.size() >= 5 && words[4] == "usbasp");
    words.insert(words.begin() + 5, {"-P", port});
    FUZZ_CHECK(programmer::SplitCommandLine(programmer::StartLine(*with), mbcs::IsLeadByteCp936) == words);
  }
  return 0;
}
