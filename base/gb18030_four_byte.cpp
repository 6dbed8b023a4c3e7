/*
 * Converts between code points and four-byte sequences through a linear index, which numbers the
 * sequences in byte order from 81 30 81 30 as 0. Below U+10000 the index is looked up in kRuns, a
 * table of stretches where code point and index rise together; from U+10000 up it is a plain
 * offset. Both directions rely on kRuns being sorted by first and by index alike.
 */
#include "base/gb18030_four_byte.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace mbcs {

namespace {

// The Basic Multilingual Plane's sequences follow its code points in runs.
struct Run {
  // The run's first code point.
  std::uint16_t first;
  // The linear index of that code point; the run ends where the next one's index begins.
  std::uint16_t index;
};

#include "base/gb18030_ranges.inc"

// The index one past the last of `run`'s.
std::uint32_t RunEnd(const Run* run) { return run + 1 < std::end(kRuns) ? run[1].index : kRunsEnd; }

// The other planes follow on, one by one, from 90 30 81 30.
constexpr std::uint32_t kPlanesIndex = 189000;
constexpr char32_t kPlanesFirst = 0x10000, kLastCodePoint = 0x10FFFF;

bool IsLead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }
bool IsDigit(unsigned char byte) { return byte >= 0x30 && byte <= 0x39; }

}  // namespace

bool IsFourByteAt(const std::string& s, std::size_t pos) {
  // Testing pos first keeps the unsigned subtraction from wrapping.
  if (pos > s.size() || s.size() - pos < 4) return false;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  return IsLead(at(0)) && IsDigit(at(1)) && IsLead(at(2)) && IsDigit(at(3));
}

std::optional<char32_t> CodePointOfFourBytes(const std::string& s, std::size_t pos) {
  if (!IsFourByteAt(s, pos)) return std::nullopt;
  const auto at = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[pos + i])); };
  // The bytes are digits of base 126, 10, 126 and 10. For 90 30 81 30 this gives 15 * 10 * 126 *
  // 10 = 189000, which is kPlanesIndex.
  const std::uint32_t index = (((at(0) - 0x81) * 10 + (at(1) - 0x30)) * 126 + (at(2) - 0x81)) * 10 + (at(3) - 0x30);
  if (index >= kPlanesIndex) {
    const std::uint32_t offset = index - kPlanesIndex;
    if (offset > kLastCodePoint - kPlanesFirst) return std::nullopt;
    return kPlanesFirst + offset;
  }
  // Indices between the last run and kPlanesIndex have no character.
  if (index >= kRunsEnd) return std::nullopt;
  // upper_bound finds the first run that starts past the index, so the one before it holds the
  // index.
  const Run* run = std::upper_bound(std::begin(kRuns), std::end(kRuns), index,
                                    [](std::uint32_t value, const Run& r) { return value < r.index; }) -
                   1;
  return run->first + (index - run->index);
}

std::optional<std::string> FourBytesOf(char32_t codePoint) {
  std::uint32_t index = 0;
  if (codePoint >= kPlanesFirst) {
    if (codePoint > kLastCodePoint) return std::nullopt;
    index = kPlanesIndex + (codePoint - kPlanesFirst);
  } else {
    const Run* next = std::upper_bound(std::begin(kRuns), std::end(kRuns), codePoint,
                                       [](char32_t value, const Run& r) { return value < r.first; });
    if (next == std::begin(kRuns)) return std::nullopt;
    const Run* run = next - 1;
    // A code point past the run's length lies in the gap before the next run and has no four-byte
    // form.
    if (codePoint - run->first >= RunEnd(run) - run->index) return std::nullopt;
    index = run->index + (codePoint - run->first);
  }
  std::string bytes(4, '\0');
  // The digits come off last byte first. U+1F600 has index 189000 + 62976 = 251976, which gives
  // 36, FC, 39 and 94, so the bytes are 94 39 FC 36.
  bytes[3] = static_cast<char>(0x30 + index % 10);
  index /= 10;
  bytes[2] = static_cast<char>(0x81 + index % 126);
  index /= 126;
  bytes[1] = static_cast<char>(0x30 + index % 10);
  bytes[0] = static_cast<char>(0x81 + index / 10);
  return bytes;
}

}  // namespace mbcs
