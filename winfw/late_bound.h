// Calls that newer Windows versions have, looked up at run time so that the
// import table does not keep the program from starting on older ones.
#pragma once

#include <windows.h>

namespace winfw {

// `name` from the already loaded system library `module`; null where this
// Windows lacks it.
template <class Function>
Function LateBound(const char* module, const char* name) {
  HMODULE loaded = GetModuleHandleA(module);
  return loaded ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(loaded, name))) : nullptr;
}

}  // namespace winfw
