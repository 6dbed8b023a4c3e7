// The write's command as it will run, with the names avrdude can be given,
// and a line for each name that differs from the user's, saying why.
#pragma once

#include <string>
#include <vector>

#include "programmer/command.h"
#include "programmer/tool_file_names_win.h"

struct WriteCommand {
  std::string command;                          // what runs, and what the output area shows
  std::string notes;                            // the lines above it; empty when every name is as given
  std::vector<programmer::ToolFileName> names;  // the files it names, copies to make among them
};

// The line that says why the command names `name` otherwise than the user
// did, with its line end; empty when it does not.
std::string NameNote(const programmer::ToolFileName& name);

WriteCommand ComposeWriteCommand(programmer::CommandForm form, const std::string& mcuEntry, const std::string& flash,
                                 const std::string& eeprom, const std::string& more);
