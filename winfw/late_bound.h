// Calls that newer Windows versions have, looked up at run time so that the
// import table does not keep the program from starting on older ones.
#pragma once

#include <windows.h>

#include <string>

namespace winfw {

// `name` from the already loaded system library `module`; null where this
// Windows lacks it.
template <class Function>
Function LateBound(const char* module, const char* name) {
  HMODULE loaded = GetModuleHandleA(module);
  return loaded ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(loaded, name))) : nullptr;
}

// `name` from the system library `module`, loaded on first need from the
// system folder alone (never from the program's folder or the search path),
// so that a start maps only what the first window uses; null where it fails.
template <class Function>
Function LoadedOnNeed(const char* module, const char* name) {
  HMODULE loaded = GetModuleHandleA(module);
  if (!loaded) {
    char folder[MAX_PATH];
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    loaded = LoadLibraryA((std::string(folder, length) + "\\" + module).c_str());
  }
  return loaded ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(loaded, name))) : nullptr;
}

}  // namespace winfw
