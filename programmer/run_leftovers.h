// What a Burnlark keeps in the temporary folder (or beside the program) while
// it runs, named with its process id, so that two of them never share one. A
// crash leaves them behind; the next start removes those of ended processes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace programmer {

// The folder of copies of files avrdude could not be given by name.
std::string CopyFolderName(std::uint32_t processId);
// The EEPROM image with the serial number laid over the user's file; with
// several USBasps, each line (from 1) has its own, as their runs overlap.
std::string SerialImageName(std::uint32_t processId, unsigned line = 0);

// The process that made `name` (an entry of such a folder, `isFolder` when it
// is a folder) when it is one of the two above, in any case; nothing for any
// other name.
std::optional<std::uint32_t> LeftoverOwner(std::string_view name, bool isFolder);

}  // namespace programmer
