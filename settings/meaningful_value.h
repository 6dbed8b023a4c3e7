// A config.ini value as it is meant: without a "; comment" after it and the
// blanks around it. The guide's examples carry comments after the values
// ("Enabled=1 ; ..."), which the system's INI reader hands on as part of the
// value. No flag or number of ours holds a ';', so everything from one on is
// a comment. Not for paths and MCU lists, which may hold one.
#pragma once

#include <string_view>

namespace settings {

std::string_view MeaningfulValue(std::string_view value);

}  // namespace settings
