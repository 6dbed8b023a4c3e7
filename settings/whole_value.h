// Reading a value whole through a call that cuts it to the buffer it is given,
// as GetPrivateProfileString does: a cut list could name another valid chip
// ("m328p" cut to "m32"), and a cut path could end inside a character.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace settings {

// Copies at most size - 1 bytes of the value and a NUL into `buffer`; returns
// how many bytes it copied. A value that does not fit comes back as size - 1 bytes.
using CuttingRead = std::function<std::size_t(char* buffer, std::size_t size)>;

// Reads with ever larger buffers until the value arrives with room to spare.
std::string ReadWholeValue(const CuttingRead& read);

}  // namespace settings
