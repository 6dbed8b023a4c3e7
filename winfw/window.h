// Small helpers for any window.
#pragma once

#include <windows.h>

#include <string>

namespace winfw {

// A window's text as the system's ANSI code page gives it.
std::string WindowText(HWND hwnd);

// Centres `hwnd` over its owner, or over the work area of its monitor when it
// has no owner to be seen.
void CenterOnOwnerOrScreen(HWND hwnd);

// Lets Explorer's drops reach `hwnd` when the program runs as administrator:
// the messages of a drop come from a process of lower integrity.
void AllowDropsFromLowerIntegrity(HWND hwnd);

}  // namespace winfw
