// SHA-256 (FIPS 180-4), to name in the log the exact files that went into a chip.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace production {

using Sha256Digest = std::array<std::uint8_t, 32>;

// For data that arrives in pieces, as a file read in blocks.
class Sha256 {
 public:
  Sha256();
  void Update(const void* data, std::size_t size);
  // The digest of everything given; the object is spent afterwards.
  Sha256Digest Finish();

 private:
  void Compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_;
  std::size_t buffered_ = 0;
  std::uint64_t totalBytes_ = 0;
};

Sha256Digest Sha256Of(std::string_view data);

// 64 lowercase hex digits, as sha256sum prints them.
std::string Sha256Hex(const Sha256Digest& digest);

}  // namespace production
