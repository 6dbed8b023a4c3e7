/*
 * Turns the two file names into ones the command can carry, collects a note for each name that had
 * to change, and composes the command from the results.
 */
#include "app/write_command.h"

#include "base/mbcs_text.h"
#include "resources/resource.h"
#include "winfw/app.h"

// ShortName has its own message; a way that is neither that nor AsGiven gets the copy message.
std::string NameNote(const programmer::ToolFileName& name) {
  if (name.way == programmer::ToolFileName::Way::AsGiven) return std::string();
  const UINT text = name.way == programmer::ToolFileName::Way::ShortName ? IDS_TOOL_NAME_SHORT : IDS_TOOL_NAME_COPY;
  return winfw::FormatResourceStrings(text, {name.given, name.passed}) + "\r\n";
}

WriteCommand ComposeWriteCommand(programmer::CommandForm form, const std::string& mcuEntry, const std::string& flash,
                                 const std::string& eeprom, const std::string& more) {
  WriteCommand write;
  // The order is fixed: the command below takes names[0] as the flash file and names[1] as the
  // EEPROM file.
  write.names = {programmer::PassableFileName(flash, "program.hex"),
                 programmer::PassableFileName(eeprom, "eeprom.hex")};
  for (const programmer::ToolFileName& name : write.names) write.notes += NameNote(name);
  write.command = programmer::ComposeCommand(form, mcuEntry, write.names[0].passed, write.names[1].passed,
                                             mbcs::IsLeadByteCp936, more);
  return write;
}
