// The avrdude operations that read and write fuse and lock bytes, and the
// values a read leaves in the tool's output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuses/fuse_write.h"

namespace fuses {

// "0x62", "62" or "0X6", with blanks around: one byte. Nothing for anything else.
std::optional<std::uint8_t> ParseByte(std::string_view text);
std::string ByteText(std::uint8_t value);  // "0x62"

// " -U lfuse:r:-:h -U hfuse:r:-:h ... -U lock:r:-:h": each byte goes to the
// output as avrdude's hex number, in this order.
std::string ReadOperations(const std::vector<std::string>& memories);

// `memories`: the fuse bytes' names, then the lock's.
// Only the bytes that change, each read back by avrdude after it is written;
// the lock, when it changes, goes last, since once it is set nothing else
// can be verified.
std::string WriteOperations(const std::vector<std::string>& memories, const FuseWrite& fuses, const LockWrite* lock);

// The values a read printed, in order: its output lines that are one hex number
// each ("0x62"). Nothing unless there are exactly `count` of them.
std::optional<std::vector<std::uint8_t>> ValuesRead(std::string_view output, std::size_t count);

}  // namespace fuses
