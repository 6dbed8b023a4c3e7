// The avrdude command line the dialog shows and runs.
#pragma once

#include <string>

#include "base/mbcs_text.h"

namespace programmer {

// The preview and the run differ only after the EEPROM operation: the run
// keeps the blank that the preview drops before CR LF.
enum class CommandForm { Preview, Run };

// "avrdude -p <mcu> -c usbasp [-U flash:w:<flash>:a ][-U eeprom:w:<eeprom>:a[ ]]\r\n".
// Each -U word is quoted when a blank, tab or quote in a file name would
// otherwise split it; the MCU type goes in as the list holds it. `more`:
// further -U words (" -U lfuse:w:0xE4:m ..."), after the EEPROM's.
std::string ComposeCommand(CommandForm form, const std::string& mcu, const std::string& flash,
                           const std::string& eeprom, mbcs::LeadByteTest isLead, const std::string& more = "");

// The edits keep exactly what was typed; the command takes the program file's
// name without the blanks at its end, and the EEPROM file's without those at its start.
std::string ProgramFileForCommand(std::string typed, mbcs::LeadByteTest isLead);
std::string EepromFileForCommand(std::string typed, mbcs::LeadByteTest isLead);

// "avrdude -p <mcu> -c usbasp -n\r\n": reads the chip's signature and writes
// nothing, not even an erase.
std::string ComposePollCommand(const std::string& mcu);

// "avrdude -p <mcu> -c usbasp<operations>\r\n": the -U words of a fuse or lock
// read or write, as given.
std::string ComposeOperationsCommand(const std::string& mcu, const std::string& operations);
// " -U flash:v:<flash>:a", quoted as a write's word is; empty without a file.
std::string FlashVerifyOperation(const std::string& flash, mbcs::LeadByteTest isLead);

// The command line a process is started with: `command` without the line end
// of its run form (the CR LF and the blanks before it), which would otherwise
// reach the tool as one more word. A trail byte is never a blank or a line end.
std::string StartLine(const std::string& command);

}  // namespace programmer
