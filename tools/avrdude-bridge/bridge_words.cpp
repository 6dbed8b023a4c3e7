#include "bridge_words.h"

#include <algorithm>
#include <cstdlib>

namespace bridge {

FileSpan FileInMemoryOperation(const std::string& operation) {
  // avrdude's own reading: the memory and the operation end at the first two
  // colons; a one-letter format after the last colon is optional. A drive
  // letter's colon belongs to the file.
  const std::size_t first = operation.find(':');
  if (first == std::string::npos) return {};
  const std::size_t second = operation.find(':', first + 1);
  if (second == std::string::npos) return {};
  std::size_t end = operation.size();
  const std::size_t last = operation.rfind(':');
  if (last > second && last + 2 == operation.size()) end = last;
  if (end <= second + 1) return {};
  return {second + 1, end - second - 1};
}

bool IsWindowsAbsolutePath(const std::string& path) {
  const bool drive = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                     path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  const bool unc = path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
  return drive || unc;
}

std::string LineEndConverter::Convert(const char* data, std::size_t size) {
  std::string out;
  out.reserve(size + size / 16);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n' && !lastWasCr_) out += '\r';
    out += data[i];
    lastWasCr_ = data[i] == '\r';
  }
  return out;
}

std::string ExitMarkerScanner::Feed(const char* data, std::size_t size) {
  if (done_) return std::string();
  pending_.append(data, size);
  const std::string marker = kExitMarker;
  std::string out;
  for (;;) {
    const std::size_t start = pending_.find(marker[0]);
    if (start == std::string::npos) {
      out += pending_;
      pending_.clear();
      return out;
    }
    out.append(pending_, 0, start);
    pending_.erase(0, start);
    const std::size_t compared = std::min(pending_.size(), marker.size());
    if (pending_.compare(0, compared, marker, 0, compared) != 0) {
      out += pending_[0];  // a lone 0x1E of avrdude's own
      pending_.erase(0, 1);
      continue;
    }
    if (pending_.size() <= marker.size()) return out;
    const std::size_t end = pending_.find(kExitMarkerEnd, marker.size());
    if (end == std::string::npos) return out;
    exitCode_ = std::atoi(pending_.substr(marker.size(), end - marker.size()).c_str());
    done_ = true;
    pending_.clear();
    return out;
  }
}

std::string ExitMarkerScanner::Flush() {
  std::string out;
  out.swap(pending_);
  return out;
}

}  // namespace bridge
