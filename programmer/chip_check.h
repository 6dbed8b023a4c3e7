// Reading a chip back, verifying it against files, erasing it: the avrdude
// operations, and what a verify's output says of the first difference. A read
// never erases: its -U words only read, and no -e goes with them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/mbcs_text.h"

namespace programmer {

// What a run does to the chip besides writing it. None: a write.
enum class ChipCheck { None, ReadBack, Verify, Erase, Identify };

// " -U lock:r:-:h -U flash:r:<flash>:i -U eeprom:r:<eeprom>:i": the lock byte
// first, to the output, so that a chip whose lock forbids reading is known
// from the same run; each memory into its file as Intel HEX, quoted as a
// write's words are. An empty name reads no such memory.
std::string ReadBackOperations(const std::string& flash, const std::string& eeprom, mbcs::LeadByteTest isLead);

// " -U flash:v:<flash>:a -U eeprom:v:<eeprom>:a": compares and writes nothing.
std::string VerifyOperations(const std::string& flash, const std::string& eeprom, mbcs::LeadByteTest isLead);

// " -e": the whole chip erased, and with it the lock bits.
std::string EraseOperations();

// The first difference a verify found, as avrdude names it:
//   7.x  "device 0xff != input 0x42 at addr 0x001e (error)"
//   6.x  "verification error, first mismatch at byte 0x001e" / "0xff != 0x42"
// The memory is the one the last "verifying <memory> memory" line before it names.
struct VerifyMismatch {
  std::string memory;  // "flash", "eeprom", or empty when no line named it
  std::uint32_t address = 0;
  std::uint8_t chip = 0;  // what the chip holds there
  std::uint8_t file = 0;  // what the file holds
};
std::optional<VerifyMismatch> FindVerifyMismatch(std::string_view output);

}  // namespace programmer
