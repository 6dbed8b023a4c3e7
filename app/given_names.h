// File names given from outside: dropped from Explorer, or on the command line
// ("Open with", a drop on the program's icon). Each goes to the slot it was
// dropped on or that its name suggests; a name the program's texts cannot hold
// (half a surrogate pair, a handful of rare characters) is refused by name.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

#include "programmer/file_placement.h"

// A drop's names; three are enough to know that there are too many.
std::vector<std::wstring> DroppedNames(HDROP drop);
// Where in the main window `drop` landed: on a slot's edit or its 浏览... button, or elsewhere.
programmer::DropSpot DropSpotOf(HDROP drop, HWND dialog);
// The names the program was started with, made full paths: the tool and the
// next start may run in another folder.
std::vector<std::wstring> CommandLineNames();

struct TakenNames {
  std::wstring refusal;  // not empty: none is taken, and this says why
  std::optional<std::string> program;
  std::optional<std::string> eeprom;
};
TakenNames TakeNames(const std::vector<std::wstring>& names, programmer::DropSpot spot);

// The file dialog, started at `remembered`: the name picked, or nullopt for
// Cancel and for a name the program's texts cannot hold, which is refused by name.
std::optional<std::string> BrowseForName(HWND owner, const std::string& remembered, UINT filterId);

// A line for each of `names` that is not there, for the output area.
std::string MissingFilesText(const std::vector<std::wstring>& names);
