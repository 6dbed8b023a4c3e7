#pragma once

#include <string>

// The text the output area shows until the first edit, lines joined by CR LF.
std::string WelcomeText();
