#include "programmer/known_failures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <iterator>
#include <ostream>
#include <sstream>

#include "tests/unit/transcripts.h"

namespace programmer {

bool operator==(const FailureFinding& a, const FailureFinding& b) { return a.kind == b.kind && a.detail == b.detail; }

void PrintTo(const FailureFinding& f, std::ostream* os) {
  static const char* const kNames[] = {"NoUsbDevice",      "OldFirmwareIds", "TargetNoAnswer",  "InvalidSignature",
                                       "WrongChip",        "VerifyError",    "FileNotReadable", "UnknownPart",
                                       "ConfigUnreadable", "ProgrammerBusy"};
  *os << kNames[static_cast<int>(f.kind)];
  if (!f.detail.empty()) *os << "(\"" << f.detail << "\")";
}

}  // namespace programmer

namespace {

using programmer::FailureFinding;
using programmer::FindKnownFailures;
using K = programmer::KnownFailure;
using Findings = std::vector<FailureFinding>;

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

Findings Upper(Findings f) {
  for (FailureFinding& x : f) x.detail = Upper(x.detail);
  return f;
}

TEST(KnownFailuresTest, Transcripts) {
  struct Case {
    const char* file;
    Findings expected;
  };
  const Case cases[] = {
      // Runs that went well, old firmware's sck warning included, tell of nothing.
      {"avrdude7.1-success.txt", {}},
      {"avrdude7.1-success-sck-warning.txt", {}},
      {"avrdude7.1-eeprom-only.txt", {}},
      {"avrdude7.1-console-bars.txt", {}},
      {"avrdude6-success-sck-warning.txt", {}},

      {"avrdude7.1-no-programmer.txt", {{K::NoUsbDevice, ""}}},
      {"avrdude7.1-no-target.txt", {{K::TargetNoAnswer, ""}}},
      {"avrdude7.1-wrong-signature.txt", {{K::WrongChip, "m328p"}}},
      {"avrdude7.1-wrong-chip-2313.txt", {{K::WrongChip, "t2313"}}},
      {"avrdude7.1-verify-locked.txt", {{K::VerifyError, ""}}},
      {"avrdude7.1-missing-file.txt", {{K::FileNotReadable, ""}}},
      {"avrdude7.1-old-firmware-no-target.txt", {{K::OldFirmwareIds, ""}, {K::TargetNoAnswer, ""}}},
      {"avrdude7.1-invalid-signature.txt", {{K::InvalidSignature, ""}}},

      // 7.3: the same form, but no blank lines around the bars, "processing -U" lines,
      // "OS error" for a file, function names with -v, and after an invalid
      // signature the picked part's expected one.
      {"avrdude7.3-success.txt", {}},
      {"avrdude7.3-eeprom-only.txt", {}},
      {"avrdude7.3-console-bars.txt", {}},
      {"avrdude7.3-no-programmer.txt", {{K::NoUsbDevice, ""}}},
      {"avrdude7.3-no-programmer-verbose.txt", {{K::NoUsbDevice, ""}}},
      {"avrdude7.3-win-no-programmer.txt", {{K::NoUsbDevice, ""}}},
      {"avrdude7.3-no-target.txt", {{K::TargetNoAnswer, ""}}},
      {"avrdude7.3-wrong-signature.txt", {{K::WrongChip, "m328p"}}},
      {"avrdude7.3-wrong-chip-2313.txt", {{K::WrongChip, "t2313"}}},
      {"avrdude7.3-invalid-signature.txt", {{K::InvalidSignature, ""}}},
      // 7.3 still writes through old firmware, and says so as an error.
      {"avrdude7.3-old-firmware.txt", {{K::OldFirmwareIds, ""}}},
      {"avrdude7.3-verify-locked.txt", {{K::VerifyError, ""}}},
      {"avrdude7.3-missing-file.txt", {{K::FileNotReadable, ""}}},
      {"avrdude7.3-unknown-part.txt", {{K::UnknownPart, ""}}},
      {"avrdude7.3-no-config.txt", {{K::ConfigUnreadable, ""}}},

      {"avrdude6-no-device.txt", {{K::NoUsbDevice, ""}}},
      {"avrdude6-no-target.txt", {{K::TargetNoAnswer, ""}}},
      {"avrdude6-wrong-chip-2313.txt", {{K::WrongChip, "t2313"}}},
      {"avrdude6-verify-error.txt", {{K::VerifyError, ""}}},
      {"avrdude6-missing-file.txt", {{K::FileNotReadable, ""}}},
      {"avrdude6-old-firmware-invalid-signature.txt", {{K::OldFirmwareIds, ""}, {K::InvalidSignature, ""}}},

      {"avrdude8-no-device.txt", {{K::NoUsbDevice, ""}}},
      {"avrdude8-no-target.txt", {{K::TargetNoAnswer, ""}}},
      {"avrdude8-wrong-chip-2313.txt", {{K::WrongChip, ""}}},  // no part named
      {"avrdude8-verify-error.txt", {{K::VerifyError, ""}}},
      {"avrdude8-missing-file.txt", {{K::FileNotReadable, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string text = ReadTranscript(c.file);
    EXPECT_EQ(FindKnownFailures(text), c.expected);
    EXPECT_EQ(FindKnownFailures(WithCrLf(text)), c.expected) << "with CR LF";
    // Case does not matter to the match; the part name keeps the case it has.
    EXPECT_EQ(FindKnownFailures(Upper(text)), Upper(c.expected)) << "upper case";
  }
}

TEST(KnownFailuresTest, WordingsWithAndWithoutPrefixes) {
  struct Case {
    std::string text;
    Findings expected;
  };
  const Case cases[] = {
      {"cannot find USB device with vid=0x16c0 pid=0x5dc", {{K::NoUsbDevice, ""}}},
      {"avrdude usbasp_open() error: cannot find USB device with vid=0x16c0 pid=0x5dc vendor='www.fischl.de' "
       "product='USBasp'",
       {{K::NoUsbDevice, ""}}},
      {"avrdude main() error: unable to open port usb for programmer usbasp", {{K::NoUsbDevice, ""}}},
      {"avrdude main() error: AVR part m8x not found", {{K::UnknownPart, ""}}},
      // An invalid signature names no other chip, whatever line follows it.
      {"avrdude main() error: Yikes!  Invalid device signature.\n"
       "avrdude main() error: expected signature for ATmega8 is 1E 93 07",
       {{K::InvalidSignature, ""}}},
      {"avrdude: error: Could Not Find USB Device with vid=0x16c0 pid=0x5dc", {{K::NoUsbDevice, ""}}},
      {"unable to open port usb for programmer usbasp", {{K::NoUsbDevice, ""}}},
      {"avrdude error: unable to open programmer usbasp on port usb", {{K::NoUsbDevice, ""}}},
      {"found USB device USBasp with old VID/PID", {{K::OldFirmwareIds, ""}}},
      {"program enable: target does not answer", {{K::TargetNoAnswer, ""}}},
      {"avrdude usbasp_spi_program_enable() error: Program Enable: Target Doesn't Answer. 1",
       {{K::TargetNoAnswer, ""}}},
      {"initialization failed, rc=-1", {{K::TargetNoAnswer, ""}}},
      {"avrdude: initialization failed, rc=-1\r\n", {{K::TargetNoAnswer, ""}}},
      {"Yikes!  Invalid device signature.", {{K::InvalidSignature, ""}}},
      {"YIKES! INVALID\tDEVICE  SIGNATURE.", {{K::InvalidSignature, ""}}},
      {"verification error, first mismatch at byte 0x0000", {{K::VerifyError, ""}}},
      {"avrdude error: VERIFICATION MISMATCH", {{K::VerifyError, ""}}},
      {"file x.hex is not readable", {{K::FileNotReadable, ""}}},
      {"avrdude: can't open input file x.hex: No such file or directory", {{K::FileNotReadable, ""}}},
      {"avrdude error: AVR part xyz not found", {{K::UnknownPart, ""}}},
      {"avrdude: AVR Part \"xyz\" not found.", {{K::UnknownPart, ""}}},
      {"avrdude error: unable to process system wide configuration file (null)", {{K::ConfigUnreadable, ""}}},
      {"avrdude: error reading system wide configuration file \"C:\\avrdude.conf\"", {{K::ConfigUnreadable, ""}}},
      {"avrdude: can't open config file \"avrdude.conf\": No such file or directory", {{K::ConfigUnreadable, ""}}},
      // The part's name may come after the expected-signature line.
      {"expected signature for AT90S2313 is 1E 91 01\ndevice signature = 0x1e910a (probably t2313)",
       {{K::WrongChip, "t2313"}}},
      // Each kind once, in the order the text first tells of it.
      {"verification error\ntarget does not answer\nverification mismatch\ncannot find usb device\n"
       "initialization failed, rc=-1",
       {{K::VerifyError, ""}, {K::TargetNoAnswer, ""}, {K::NoUsbDevice, ""}}},
      {"initialization failed, rc=-1\nprogram enable: target does not answer", {{K::TargetNoAnswer, ""}}},
      // NUL bytes around a line do not hide it.
      {std::string(2, '\0') + "avrdude error: verification mismatch" + std::string(1, '\0'), {{K::VerifyError, ""}}},

      // Not failures.
      {"", {}},
      {"avrdude warning: cannot set sck period; please check for usbasp firmware update\n"
       "avrdude: warning: cannot set sck period. please check for usbasp firmware update.",
       {}},
      {"avrdude: device signature = 0x1e910a (probably t2313)", {}},  // every good run says it
      {"avrdude: verifying flash memory against app.hex", {}},
      // The two halves of the unknown-part wording must share a line.
      {"reading AVR part list\nsignature not found", {}},
      {"avrdude: initialization failed, rc=-12", {}},
      {"target does\nnot answer", {}},  // a wording does not span lines
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FindKnownFailures(c.text), c.expected);
  }
}

// A USBasp that another program holds. Composed from avrdude 7.3's usbasp.c
// and main.c format strings, not recorded: usbOpenDevice() warns
// "cannot open USB device: %s" (the text of strerror() for the libusb error,
// "Permission denied" for LIBUSB_ERROR_ACCESS, which WinUSB's one-opener rule
// gives, "Resource device" from msvcrt for LIBUSB_ERROR_BUSY), skips the
// device and goes on; usbasp_open() then fails as with no USBasp at all, and
// main() cannot open the port. 7.3's usbasp claims no interface, so there is
// no other message. With -v the function names stand in the prefixes.
TEST(KnownFailuresTest, HeldUsbaspIsToldInsteadOfAMissingOne) {
  const std::string heldWin =
      "avrdude warning: cannot open USB device: Permission denied\r\n"
      "avrdude error: cannot find USB device with vid=0x16c0 pid=0x5dc vendor='www.fischl.de' product='USBasp'\r\n"
      "avrdude error: unable to open port usb:0001 for programmer usbasp\r\n"
      "\r\n"
      "avrdude done.  Thank you.\r\n"
      "\r\n";
  const std::string heldVerbose =
      "         Using port            : usb:1:5\r\n"
      "         Using programmer      : usbasp\r\n"
      "avrdude: usbOpenDevice(): found USBasp, bus:device: 1:4, serial_number: 0002\r\n"
      "avrdude usbOpenDevice() warning: cannot open USB device: Resource device\r\n"
      "avrdude usbasp_open() error: cannot find USB device with vid=0x16c0 pid=0x5dc vendor='www.fischl.de' "
      "product='USBasp'\r\n"
      "avrdude main() error: unable to open port usb:1:5 for programmer usbasp\r\n";
  // The Linux build's libusb-0.1 words it after the same format string.
  const std::string heldLinux =
      "avrdude warning: cannot open USB device: could not open device\n"
      "avrdude error: cannot find USB device with vid=0x16c0 pid=0x5dc vendor='www.fischl.de' product='USBasp'\n"
      "avrdude error: unable to open port usb for programmer usbasp\n";
  // 6.x's warning has the same words.
  const std::string held6 =
      "avrdude: Warning: cannot open USB device: Permission denied\n"
      "avrdude: error: could not find USB device with vid=0x16c0 pid=0x5dc vendor='www.fischl.de' product='USBasp'\n";
  // Another USBasp was held, the one asked for opened: a run like any other.
  const std::string otherHeld =
      "avrdude warning: cannot open USB device: Permission denied\n" + ReadTranscript("avrdude7.3-success.txt");
  const std::string otherHeldNoTarget =
      "avrdude warning: cannot open USB device: Permission denied\n" + ReadTranscript("avrdude7.3-no-target.txt");
  struct Case {
    std::string text;
    Findings expected;
  };
  const Case cases[] = {
      {heldWin, {{K::ProgrammerBusy, ""}}},
      {heldVerbose, {{K::ProgrammerBusy, ""}}},
      {heldLinux, {{K::ProgrammerBusy, ""}}},
      {held6, {{K::ProgrammerBusy, ""}}},
      {otherHeld, {}},
      {otherHeldNoTarget, {{K::TargetNoAnswer, ""}}},
      {ReadTranscript("avrdude7.3-win-no-programmer.txt"), {{K::NoUsbDevice, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FindKnownFailures(c.text), c.expected);
    EXPECT_EQ(FindKnownFailures(Upper(c.text)), c.expected);
  }
}

TEST(KnownFailuresTest, FoundPartNameIsPlainAndShort) {
  const std::string expected = "\navrdude error: expected signature for AT90S2313 is 1E 91 01\n";
  struct Case {
    std::string signatureLine;
    std::string detail;
  };
  const Case cases[] = {
      {"avrdude: device signature = 0x1e910a (probably t2313)", "t2313"},
      {"Device signature = 1E 91 0A (ATtiny2313, ATtiny2313A)", "ATtiny2313, ATtiny2313A"},
      {"Device signature = 1E 91 0A (probably  t2313 )", "t2313"},
      {"avrdude: device signature = 0x1e9999", ""},
      {"avrdude: device signature = 0x1e910a ()", ""},
      {"avrdude: device signature = 0x1e910a (probably t2313", ""},  // the name does not end on its line
      {"avrdude: device signature = 0x1e910a (probably t2313\n)", ""},
      {"avrdude: device signature = 0x1e910a (probably m8<b>)", ""},
      {"avrdude: device signature = 0x1e910a (probably \xD6\xD0\xCE\xC4)", ""},
      {"avrdude: device signature = 0x1e910a (probably t23" + std::string(1, '\0') + "13)", ""},
      {"avrdude: device signature = 0x1e910a (probably t2313\t2)", ""},
      // At most 40 bytes: a list is cut after a whole name, one long name is dropped.
      {"Device signature = 1E 95 0F (ATmega328P, ATmega328PB, ATmega328PB-AU, LGT8F328P)",
       "ATmega328P, ATmega328PB, ATmega328PB-AU"},
      {"Device signature = 1E 95 0F (" + std::string(41, 'x') + ")", ""},
      {"Device signature = 1E 95 0F (" + std::string(40, 'x') + ")", std::string(40, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signatureLine);
    const Findings found = FindKnownFailures(c.signatureLine + expected);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], (FailureFinding{K::WrongChip, c.detail}));
  }
}

TEST(KnownFailuresTest, NamesThePartFromTheClosestSignatureLine) {
  // An earlier line of another run, then the one that belongs to the failure.
  const std::string text =
      "avrdude: device signature = 0x1e9307 (probably m8)\n"
      "avrdude: device signature = 0x1e910a (probably t2313)\n"
      "avrdude error: expected signature for AT90S2313 is 1E 91 01\n"
      "avrdude: device signature = 0x1e950f (probably m328p)\n";
  EXPECT_EQ(FindKnownFailures(text), (Findings{{K::WrongChip, "t2313"}}));
}

TEST(KnownFailuresTest, LongLinesAndAnyBytes) {
  std::string text(1 << 20, 'x');
  text += "target does not answer";
  text += std::string(1 << 16, '(');
  text += "\ndevice signature = (";
  text += std::string(1 << 16, 'a');
  text += "\nexpected signature for ";
  EXPECT_EQ(FindKnownFailures(text), (Findings{{K::TargetNoAnswer, ""}, {K::WrongChip, ""}}));

  std::string bytes;
  for (int i = 0; i < 256 * 4; ++i) bytes += static_cast<char>(i * 37);
  EXPECT_TRUE(FindKnownFailures(bytes).empty());
  // Cut short anywhere, a wrong-chip text never reads past its end and tells
  // of the wrong chip once the wording is whole, with the part's name once
  // its line names it whole: the name before the failure or after it.
  const std::string texts[] = {
      ReadTranscript("avrdude7.1-wrong-chip-2313.txt"),
      "avrdude error: expected signature for AT90S2313 is 1E 91 01\n"
      "avrdude: device signature = 0x1e910a (probably t2313)\n",
  };
  for (const std::string& text : texts) {
    const std::size_t wordingEnd = text.find("expected signature for ") + 23;
    const std::size_t nameEnd = text.find("t2313)") + 6;
    ASSERT_LT(wordingEnd, text.size());
    ASSERT_LT(nameEnd, text.size());
    for (std::size_t n = 0; n <= text.size(); ++n) {
      SCOPED_TRACE(text.substr(0, n));
      std::unique_ptr<char[]> exact(new char[n]);  // exactly n bytes: a read past them is caught
      std::memcpy(exact.get(), text.data(), n);
      const Findings found = FindKnownFailures(std::string_view(exact.get(), n));
      if (n < wordingEnd) {
        EXPECT_EQ(found, Findings{});
      } else {
        EXPECT_EQ(found, (Findings{{K::WrongChip, n < nameEnd ? "" : "t2313"}}));
      }
    }
  }
}

}  // namespace
