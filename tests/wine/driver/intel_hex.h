// Test data for writes: random memory images and their Intel HEX text.
#pragma once

#include <cstddef>
#include <string>

namespace driver {

std::string RandomBytes(std::size_t size, unsigned seed);

// 16 data bytes a record from address 0, CR LF line ends, then the end record.
std::string IntelHex(const std::string& data);

}  // namespace driver
