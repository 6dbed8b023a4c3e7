// Test data for writes: random memory images and their Intel HEX text.
#pragma once

#include <cstddef>
#include <string>

namespace driver {

std::string RandomBytes(std::size_t size, unsigned seed);

// 16 data bytes a record from address 0, CR LF line ends, then the end record.
std::string IntelHex(const std::string& data);

// The memory of `size` bytes that Intel HEX `text` describes: 0xFF where no
// record puts a byte, as an erased chip holds it. Type 02 and 04 records move
// the base. Empty when a record is not well formed or reaches past `size`.
std::string MemoryOfIntelHex(const std::string& text, std::size_t size);

// What a memory of `size` bytes holds after an erase and a write of `image` from address 0.
std::string ErasedMemoryHolding(std::size_t size, const std::string& image);

}  // namespace driver
