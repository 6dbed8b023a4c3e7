#include "settings/whole_value.h"

#include <vector>

namespace settings {

std::string ReadWholeValue(const CuttingRead& read) {
  // A hand-edited file may hold a value of any length; past this one it is
  // no setting but damage, and growing further would only cost memory.
  constexpr std::size_t kLargest = std::size_t{1} << 26;
  std::vector<char> buffer(260);
  for (;;) {
    const std::size_t length = read(buffer.data(), buffer.size());
    // One byte short of full may still be a cut: a reader that will not split
    // a double-byte character stops before it.
    if (length + 2 < buffer.size() || buffer.size() >= kLargest) {
      return std::string(buffer.data(), length < buffer.size() ? length : buffer.size() - 1);
    }
    buffer.assign(buffer.size() * 4, '\0');
  }
}

}  // namespace settings
