/*
 * Feeds recorded and hand-built avrdude output to ParseUsbaspListing, checks which programmers it
 * reports, and then checks that the port argument made for one of them selects that one and no
 * other. AvrdudeTakes repeats avrdude's own matching rule, so an argument is judged by what
 * avrdude would do with it and not only by an expected string. The later tests splice such
 * arguments into composed command lines, compare the result word by word, and expect unfit
 * arguments to be refused.
 */
#include "programmer/usbasp_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/mbcs_text.h"
#include "programmer/command.h"
#include "programmer/command_line_quoting.h"
#include "tests/unit/transcripts.h"

namespace programmer {

// Lives in namespace programmer because gtest finds it there by argument-dependent lookup when it
// compares whole vectors. shown and serial count separately, so {"USBasp", ""} is not equal to
// {"USBasp", "USBasp"}.
bool operator==(const AttachedUsbasp& a, const AttachedUsbasp& b) {
  return a.shown == b.shown && a.serial == b.serial && a.bus == b.bus && a.device == b.device;
}

// gtest finds this by the same lookup and prints a failed entry as {"0001", "0001", 1:2} instead
// of its raw bytes.
void PrintTo(const AttachedUsbasp& u, std::ostream* os) {
  *os << "{\"" << u.shown << "\", \"" << u.serial << "\", " << u.bus << ":" << u.device << "}";
}

}  // namespace programmer

namespace {

using programmer::AttachedUsbasp;
using programmer::ParseUsbaspListing;
using programmer::PortArgument;
using programmer::UsbaspListing;
using Kind = UsbaspListing::Kind;
using Usbasps = std::vector<AttachedUsbasp>;

// What avrdude 7.3 prints for each USBasp it opens (usbasp.c, check_for_port_argument_match(), through pmsg_notice).
std::string FoundLine(const std::string& bus, const std::string& device, const std::string& serial) {
  // The line end is part of the result, so a test that needs a line cut short has to spell out its
  // text by hand.
  return "avrdude: usbOpenDevice(): found USBasp, bus:device: " + bus + ":" + device + ", serial_number: " + serial +
         "\r\n";
}
// The port asked for matches nothing, so avrdude ends with this error even after it has found
// USBasps. It therefore marks a finished listing, not an empty one: only without a usable found
// line or a held one before it is the result NoUsbasp.
const std::string kCannotFind =
    "avrdude usbasp_open() error: cannot find USB device with vid=0x16c0 pid=0x5dc vendor='www.fischl.de' "
    "product='USBasp'\r\n"
    "avrdude main() error: unable to open port usb:nomatch for programmer usbasp\r\n\r\navrdude done.  Thank you.\r\n";
// The warning names no bus, device or serial number, so a held USBasp can only be counted in
// unopened and not listed.
const std::string kHeld = "avrdude usbOpenDevice() warning: cannot open USB device: Permission denied\r\n";

// check_for_port_argument_match() of avrdude 7.3, over what a listing holds: the
// judge of the arguments PortArgument makes.
bool AvrdudeTakes(const std::string& port, const AttachedUsbasp& u) {
  // A port shorter than four characters compares unequal too, so the pointer below stays inside
  // the string; for "usb:" it points at the terminating NUL.
  if (port.compare(0, 4, "usb:") != 0) return false;
  const char* p = port.c_str() + 4;
  if (const char* colon = std::strchr(p, ':')) {
    // Only the characters before the colon are compared, so the bus matches by its beginning:
    // "usb:1:5" takes bus 10, device 5 as well as bus 1, device 5. A bus shorter than the text
    // fails at its NUL.
    if (std::strncmp(p, u.bus.c_str(), colon - p) != 0) return false;
    // The device, unlike the bus, has to match whole: "usb:1:1" does not take device 12.
    return u.device == colon + 1;
  }
  const std::size_t n = std::strlen(p);
  // Without a colon the text matches the end of what is shown, so "usb:01" takes a USBasp shown as
  // "1001". The size test has to come before the subtraction, which would wrap around for a longer
  // argument.
  return n > 0 && u.shown.size() >= n && u.shown.compare(u.shown.size() - n, n, p) == 0;
}

TEST(UsbaspListingTest, RecordedListings) {
  struct Case {
    const char* file;
    Kind kind;
    Usbasps usbasps;
  };
  const Case cases[] = {
      // Linux (libusb-0.1): three digits each, "?" for no serial number.
      {"avrdude7.3-list-serial.txt", Kind::Listed, {{"SIM0001", "SIM0001", "001", "002"}}},
      {"avrdude7.3-list-no-serial.txt", Kind::Listed, {{"?", "", "001", "002"}}},
      // Windows (libusb-1.0): plain numbers, the product name for no serial number.
      {"avrdude7.3-win-list-serial.txt", Kind::Listed, {{"0001", "0001", "1", "2"}}},
      {"avrdude7.3-win-list-no-serial.txt", Kind::Listed, {{"USBasp", "", "1", "2"}}},
      {"avrdude7.3-no-programmer-verbose.txt", Kind::NoUsbasp, {}},
      {"avrdude7.3-win-no-programmer.txt", Kind::NoUsbasp, {}},
      // A run that went on to the chip, and one that never reached the USB.
      {"avrdude7.3-success.txt", Kind::Unrecognised, {}},
      {"avrdude7.3-no-config.txt", Kind::Unrecognised, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string text = ReadTranscript(c.file);
    // The same transcript has to give the same result with the line ends it was recorded with and
    // after WithCrLf.
    for (const std::string& form : {text, WithCrLf(text)}) {
      const UsbaspListing listing = ParseUsbaspListing(form);
      EXPECT_EQ(listing.kind, c.kind);
      EXPECT_EQ(listing.usbasps, c.usbasps);
      EXPECT_EQ(listing.unopened, 0u);
    }
  }
}

// Covers listings no single recording holds. The kind and the held count are independent: one held
// USBasp beside three opened ones leaves the kind Listed with unopened at 1, while two held ones
// and nothing opened give AllHeld.
TEST(UsbaspListingTest, SeveralHeldAndOddLines) {
  struct Case {
    std::string text;
    Kind kind;
    Usbasps usbasps;
    std::size_t unopened;
  };
  // Three digits are the limit for a bus or device number: "255" and "127" are taken, "1234" is
  // not, and neither is an empty number or one with a letter or a blank in it.
  const Case cases[] = {
      // Two flashed with one serial number, one without, one held by another program.
      {FoundLine("1", "5", "0001") + FoundLine("1", "6", "0001") + kHeld + FoundLine("2", "3", "USBasp") + kCannotFind,
       Kind::Listed,
       {{"0001", "0001", "1", "5"}, {"0001", "0001", "1", "6"}, {"USBasp", "", "2", "3"}},
       1},
      {kHeld + kHeld + kCannotFind, Kind::AllHeld, {}, 2},
      // Code page 936 text, a CR-only progress line and a line avrdude started
      // after text without a line end, around them; blanks in a serial are its own.
      {"\xD5\xFD\xD4\xDA\r\r\n\xCA\xD4 50%\r\xCA\xD4 100%\r" + FoundLine("3", "12", "A 1 ") + "x\n" +
           FoundLine("255", "127", "\xD6\xD0") + kCannotFind,
       Kind::Listed,
       {{"A 1 ", "A 1 ", "3", "12"}, {"\xD6\xD0", "\xD6\xD0", "255", "127"}},
       0},
      // Not numbers, or too long for a bus or device number of libusb: not a USBasp's line.
      {FoundLine("1a", "2", "0001") + FoundLine("1", "", "0001") + FoundLine("1234", "2", "0001") +
           FoundLine("1", "2 ", "0001") + "avrdude: usbOpenDevice(): found USBasp, bus:device: 1:2\r\n" + kCannotFind,
       Kind::NoUsbasp,
       {},
       0},
      // One line told twice is one USBasp.
      {FoundLine("1", "2", "0001") + FoundLine("1", "2", "0001"), Kind::Listed, {{"0001", "0001", "1", "2"}}, 0},
      // Cut off inside its serial number: the last line is left out, as it may be only part of it.
      {FoundLine("1", "2", "0001") + "avrdude: usbOpenDevice(): found USBasp, bus:device: 1:3, serial_number: 00",
       Kind::Listed,
       {{"0001", "0001", "1", "2"}},
       0},
      {"", Kind::Unrecognised, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const UsbaspListing listing = ParseUsbaspListing(c.text);
    EXPECT_EQ(listing.kind, c.kind);
    EXPECT_EQ(listing.usbasps, c.usbasps);
    EXPECT_EQ(listing.unopened, c.unopened);
  }
}

// Tries the listing cut at any byte, as happens when output is read while avrdude still runs. A
// USBasp may appear only once its line is known to be complete.
TEST(UsbaspListingTest, CutShortAnywhere) {
  const std::string text = WithCrLf(ReadTranscript("avrdude7.3-win-list-serial.txt"));
  // The offset of the CR right after the serial number. A prefix of exactly lineEnd bytes ends in
  // "0001", which could still be the start of a longer serial, so the USBasp counts from lineEnd +
  // 1 bytes on.
  const std::size_t lineEnd = text.find("0001\r") + 4;
  for (std::size_t n = 0; n <= text.size(); ++n) {
    std::unique_ptr<char[]> exact(new char[n]);  // exactly n bytes: a read past them is caught
    std::memcpy(exact.get(), text.data(), n);
    // The view has no NUL behind it, so the parser has to stop by length alone. With n = 0 the
    // pointer is still not null.
    const UsbaspListing listing = ParseUsbaspListing(std::string_view(exact.get(), n));
    EXPECT_EQ(listing.usbasps.size(), n > lineEnd ? 1u : 0u) << n;
  }
}

// ports and keys run parallel to usbasps. A serial that is unique and plain gives the port;
// otherwise bus and device do, and std::nullopt means neither would single the USBasp out. The key
// needs only a unique serial: "01" beside "1001" gets "usb:1:3" as its port yet keeps "01" as its
// key.
TEST(PortArgumentTest, PicksExactlyTheOneAsAvrdudeMatches) {
  struct Case {
    const char* what;
    Usbasps usbasps;
    std::vector<std::optional<std::string>> ports;
    std::vector<std::optional<std::string>> keys;
  };
  // In the case of buses 1 and 10, "usb:1:5" would take both devices numbered 5, so the first
  // USBasp gets no port. "usb:10:5" fails on bus 1, and "usb:1:6" is told apart by its device
  // number.
  const Case cases[] = {
      {"own serial numbers",
       {{"0001", "0001", "1", "2"}, {"0002", "0002", "1", "3"}},
       {"usb:0001", "usb:0002"},
       {"0001", "0002"}},
      {"one serial number twice",
       {{"0001", "0001", "1", "2"}, {"0001", "0001", "1", "3"}, {"0002", "0002", "1", "4"}},
       {"usb:1:2", "usb:1:3", "usb:0002"},
       {std::nullopt, std::nullopt, "0002"}},
      {"one serial number the end of another's",
       {{"1001", "1001", "1", "2"}, {"01", "01", "1", "3"}},
       {"usb:1001", "usb:1:3"},
       {"1001", "01"}},
      {"Windows, one without a serial number, whose product name ends as a serial does",
       {{"USBasp", "", "1", "2"}, {"asp", "asp", "1", "3"}},
       {"usb:1:2", "usb:1:3"},
       {std::nullopt, "asp"}},
      {"Linux, none with a serial number",
       {{"?", "", "001", "002"}, {"?", "", "001", "003"}},
       {"usb:001:002", "usb:001:003"},
       {std::nullopt, std::nullopt}},
      {"Windows, bus 1 is the start of bus 10",
       {{"USBasp", "", "1", "5"}, {"USBasp", "", "10", "5"}, {"USBasp", "", "1", "6"}},
       {std::nullopt, "usb:10:5", "usb:1:6"},
       {std::nullopt, std::nullopt, std::nullopt}},
      {"characters that are no plain word, or would split one",
       {{"A 1", "A 1", "1", "2"},
        {"a:b", "a:b", "1", "3"},
        {"x\"y", "x\"y", "1", "4"},
        {"\xD6\xD0", "\xD6\xD0", "1", "5"},
        {"a.b_c+d#e@f-9", "a.b_c+d#e@f-9", "1", "6"}},
       {"usb:1:2", "usb:1:3", "usb:1:4", "usb:1:5", "usb:a.b_c+d#e@f-9"},
       {"A 1", "a:b", "x\"y", "\xD6\xD0", "a.b_c+d#e@f-9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The loop indexes ports by the position of the USBasp, so a row of another length has to stop
    // the test here.
    ASSERT_EQ(c.ports.size(), c.usbasps.size());
    for (std::size_t i = 0; i < c.usbasps.size(); ++i) {
      SCOPED_TRACE(i);
      const std::optional<std::string> port = PortArgument(c.usbasps, i);
      EXPECT_EQ(port, c.ports[i]);
      EXPECT_EQ(programmer::IdentityKey(c.usbasps, i), c.keys[i]);
      // No argument is a valid outcome, already compared above, and there is nothing to
      // dereference for the checks below.
      if (!port) continue;
      EXPECT_TRUE(programmer::IsSafePortArgument(*port));
      for (std::size_t j = 0; j < c.usbasps.size(); ++j) {
        // Runs over the whole list: the argument has to take its own USBasp and refuse the others,
        // since avrdude would use whichever matches first.
        EXPECT_EQ(AvrdudeTakes(*port, c.usbasps[j]), i == j) << *port << " and USBasp " << j;
      }
    }
    // An index one past the end gives std::nullopt, not a read outside the vector.
    EXPECT_EQ(PortArgument(c.usbasps, c.usbasps.size()), std::nullopt);
    EXPECT_EQ(programmer::IdentityKey(c.usbasps, c.usbasps.size()), std::nullopt);
  }
}

TEST(WithPortArgumentTest, GoesRightAfterTheProgrammer) {
  const auto lead = mbcs::IsLeadByteCp936;
  struct Case {
    std::string command;
    std::string port;
    std::string expected;
  };
  // The argument has to fit whatever follows the programmer's name: a quoted file name, a blank
  // and CR LF, another option, or CR LF at once.
  const Case cases[] = {
      {programmer::ComposeCommand(programmer::CommandForm::Run, "m8", "a b.hex", "e.hex", lead), "usb:0001",
       "avrdude -p m8 -c usbasp -P usb:0001 -U \"flash:w:a b.hex:a\" -U eeprom:w:e.hex:a \r\n"},
      {programmer::ComposeCommand(programmer::CommandForm::Preview, "m8", "", "", lead), "usb:1:2",
       "avrdude -p m8 -c usbasp -P usb:1:2 \r\n"},
      {programmer::ComposePollCommand("m8 -B 32"), "usb:001:002",
       "avrdude -p m8 -B 32 -c usbasp -P usb:001:002 -n\r\n"},
      {programmer::ComposeOperationsCommand("m8", " -U lfuse:r:-:h"), "usb:A-1",
       "avrdude -p m8 -c usbasp -P usb:A-1 -U lfuse:r:-:h\r\n"},
      {programmer::ComposeOperationsCommand("m8", ""), "usb:9", "avrdude -p m8 -c usbasp -P usb:9\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::optional<std::string> with = programmer::WithPortArgument(c.command, c.port);
    ASSERT_TRUE(with);
    EXPECT_EQ(*with, c.expected);
    // A second check that does not rest on the spelled-out text: the original command is split
    // into words, "-P" and the port are inserted behind "usbasp", and the changed command has to
    // split into the same words. A quoted name such as "flash:w:a b.hex:a" thus stays one word.
    std::vector<std::string> words = programmer::SplitCommandLine(programmer::StartLine(c.command), lead);
    const auto programmerWord = std::find(words.begin(), words.end(), "usbasp");
    // Inserting at one past end() would be undefined, so a command without the word stops the
    // test.
    ASSERT_NE(programmerWord, words.end());
    words.insert(programmerWord + 1, {"-P", c.port});
    EXPECT_EQ(programmer::SplitCommandLine(programmer::StartLine(*with), lead), words);
  }
}

TEST(WithPortArgumentTest, RefusesWhatCouldAddWords) {
  const std::string command = programmer::ComposePollCommand("m8");
  // Besides blanks, quotes and control characters these are malformed pairs: an empty device, an
  // empty bus, a third number and a bus of four digits. "USB:0001" fails because the prefix is
  // compared with case.
  const char* const unsafe[] = {"usb:a b",      "usb:x\"y",  "usb:",
                                "usb:1:",       "usb::2",    "usb:1:2:3",
                                "usb:1234:1",   "com1",      "usb:0001 -U flash:w:x.hex:a",
                                "usb:a\tb",     "USB:0001",  "usb:a\\",
                                "usb:\xD6\xD0", "usb:a\r\nb"};
  for (const char* port : unsafe) {
    SCOPED_TRACE(port);
    EXPECT_FALSE(programmer::IsSafePortArgument(port));
    EXPECT_EQ(programmer::WithPortArgument(command, port), std::nullopt);
  }
  // The programmer has to be the whole word "usbasp"; a match on its beginning would put the port
  // into the middle of "usbasp2".
  EXPECT_EQ(programmer::WithPortArgument("avrdude -p m8 -c usbasp2 -n\r\n", "usb:1:2"), std::nullopt);
  EXPECT_EQ(programmer::WithPortArgument("", "usb:1:2"), std::nullopt);
}

}  // namespace
