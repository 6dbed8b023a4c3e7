// Test data for writes: random memory images and their Intel HEX text.
#pragma once

#include <cstddef>
#include <string>

namespace driver {

std::string RandomBytes(std::size_t size, unsigned seed);

// 16 data bytes a record from address 0, CR LF line ends, then the end record.
std::string IntelHex(const std::string& data);

// What a memory of `size` bytes holds after an erase and a write of `image` from address 0.
std::string ErasedMemoryHolding(std::size_t size, const std::string& image);

}  // namespace driver
