// A whole file read into memory, for the files Burnlark reads and does not write.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>

namespace winfw {

// The bytes of file `name` (code page text), or nothing with `error` set
// (0: larger than `limit`).
std::optional<std::string> ReadWholeFile(const std::string& name, std::size_t limit, DWORD& error);

}  // namespace winfw
