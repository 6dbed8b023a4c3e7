/*
 * Builds the names of a run's temporary entries and reads the process id back out of them.
 * Builders and parser share the same constants, so a changed prefix or ending reaches both. A name
 * is accepted only if its numbers, written out again, give the same digits.
 */
#include "programmer/run_leftovers.h"

#include "base/ascii_case.h"
#include "base/number_text.h"

namespace programmer {

namespace {

constexpr std::string_view kCopyFolderStart = "Burnlark-";
constexpr std::string_view kSerialImageStart = "burnlark-serial-";
constexpr std::string_view kSerialImageEnd = ".hex";

}  // namespace

std::string CopyFolderName(std::uint32_t processId) {
  return std::string(kCopyFolderStart) + numtext::Decimal(processId);
}

std::string SerialImageName(std::uint32_t processId, unsigned line) {
  return std::string(kSerialImageStart) + numtext::Decimal(processId) +
         (line == 0 ? std::string() : "-" + numtext::Decimal(line)) + std::string(kSerialImageEnd);
}

std::optional<std::uint32_t> LeftoverOwner(std::string_view name, bool isFolder) {
  const std::string_view start = isFolder ? kCopyFolderStart : kSerialImageStart;
  const std::string_view end = isFolder ? std::string_view() : kSerialImageEnd;
  // Strictly longer, so something is left for the id and the `substr` calls stay in range.
  if (name.size() <= start.size() + end.size() || !ascii::SameNoCase(name.substr(0, start.size()), start) ||
      !ascii::SameNoCase(name.substr(name.size() - end.size()), end)) {
    return std::nullopt;
  }
  std::string_view digits = name.substr(start.size(), name.size() - start.size() - end.size());
  if (!isFolder) {
    // A line's own image: "-<line>" after the process id.
    const std::size_t dash = digits.find('-');
    if (dash != std::string_view::npos) {
      const std::string_view line = digits.substr(dash + 1);
      const std::optional<std::uint64_t> n = numtext::ParseDecimal(line, UINT32_MAX);
      if (!n || *n == 0 || numtext::Decimal(*n) != line) return std::nullopt;
      digits = digits.substr(0, dash);
    }
  }
  const std::optional<std::uint64_t> id = numtext::ParseDecimal(digits, UINT32_MAX);
  // Written without leading zeros: "Burnlark-0012" is someone else's.
  if (!id || *id == 0 || numtext::Decimal(*id) != digits) return std::nullopt;
  return static_cast<std::uint32_t>(*id);
}

}  // namespace programmer
