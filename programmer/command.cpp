/*
 * Composes avrdude command lines as text ending in CR LF, which StartLine cuts off again for
 * starting a process. ComposeCommand takes the file names as given, so the two ForCommand helpers
 * have to trim them beforehand.
 */
#include "programmer/command.h"

#include "programmer/command_line_quoting.h"

namespace programmer {

std::string ComposeCommand(CommandForm form, const std::string& mcu, const std::string& flash,
                           const std::string& eeprom, mbcs::LeadByteTest isLead, const std::string& more) {
  std::string args;
  if (!flash.empty()) {
    // Without an EEPROM file or `more`, this blank stays before the CR LF in both forms.
    args = "-U " + QuoteArgument("flash:w:" + flash + ":a", isLead) + " ";
  }
  if (!eeprom.empty()) {
    args += "-U " + QuoteArgument("eeprom:w:" + eeprom + ":a", isLead);
    if (form == CommandForm::Run) args += " ";
  }
  if (!more.empty()) {
    // One blank between words, and the run form's blank at the end, as without them.
    while (!args.empty() && args.back() == ' ') args.pop_back();
    // `more` brings its own leading blank, and the fixed text before the arguments already ends in
    // one. With no file names the first is dropped, so " -U lfuse:w:0xE4:m" still follows a single
    // blank.
    args += args.empty() ? more.substr(1) : more;
    if (form == CommandForm::Run) args += " ";
  }
  args += "\r\n";
  return "avrdude -p " + mcu + " -c usbasp " + args;
}

std::string ProgramFileForCommand(std::string typed, mbcs::LeadByteTest isLead) {
  mbcs::TrimRightWhiteSpace(typed, isLead);
  return typed;
}

std::string EepromFileForCommand(std::string typed, mbcs::LeadByteTest isLead) {
  mbcs::TrimLeftWhiteSpace(typed, isLead);
  return typed;
}

std::string ComposePollCommand(const std::string& mcu) { return "avrdude -p " + mcu + " -c usbasp -n\r\n"; }

std::string ComposeOperationsCommand(const std::string& mcu, const std::string& operations) {
  return "avrdude -p " + mcu + " -c usbasp" + operations + "\r\n";
}

std::string FlashVerifyOperation(const std::string& flash, mbcs::LeadByteTest isLead) {
  return flash.empty() ? std::string() : " -U " + QuoteArgument("flash:v:" + flash + ":a", isLead);
}

std::string StartLine(const std::string& command) {
  // Text of nothing but blanks and line ends gives an empty string.
  const std::size_t end = command.find_last_not_of(" \t\r\n");
  return end == std::string::npos ? std::string() : command.substr(0, end + 1);
}

}  // namespace programmer
