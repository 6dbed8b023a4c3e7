// Names operators give to USBasps, in config.ini's [USBasp] beside the
// program, kept per serial number (settings/usbasp_names.h).
#pragma once

#include <string>

// The name kept for `serial`, or "".
std::string GivenUsbaspName(const std::string& iniPath, const std::string& serial);
// Keeps `typed` for `serial` (empty forgets it). False when the name is not
// fit to keep or config.ini could not be written.
bool KeepUsbaspName(const std::string& iniPath, const std::string& serial, const std::string& typed);
