/*
 * Holds the text rules of the bridge, free of Windows calls: finding the file name in a memory
 * operation, mending line ends, and reading the shell's markers and its stat line. Output goes
 * chunk by chunk through the marker scanner and then the line-end converter. Both keep state
 * between calls, so one object serves one stream and its chunks must come in order.
 */
#include "bridge_words.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <sstream>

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
  // With flash:w:Z:\a.hex:i the colons that count are at 5, 7 and 16 of 18 characters, so the span
  // is position 8, length 8. Without a format the last colon may be the second one itself, which
  // must not end the file.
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
    // A CR that closed the previous chunk still counts here, so a CR LF split in two gains no
    // second CR.
    if (data[i] == '\n' && !lastWasCr_) out += '\r';
    out += data[i];
    lastWasCr_ = data[i] == '\r';
  }
  return out;
}

std::string ShellMarkerScanner::Feed(const char* data, std::size_t size) {
  if (done_) return std::string();
  pending_.append(data, size);
  const std::string pidMarker = kPidMarker, exitMarker = kExitMarker;
  std::string out;
  for (;;) {
    // Both markers begin with the end byte.
    const std::size_t start = pending_.find(kMarkerEnd);
    if (start == std::string::npos) {
      out += pending_;
      pending_.clear();
      return out;
    }
    out.append(pending_, 0, start);
    pending_.erase(0, start);
    const std::string* whole = nullptr;
    bool maybe = false;
    for (const std::string* marker : {&pidMarker, &exitMarker}) {
      // Comparing only the bytes at hand lets a marker cut off by the chunk's end count as
      // possible.
      const std::size_t compared = std::min(pending_.size(), marker->size());
      if (pending_.compare(0, compared, *marker, 0, compared) != 0) continue;
      if (compared == marker->size()) {
        whole = marker;
      } else {
        maybe = true;
      }
    }
    if (!whole && !maybe) {
      out += pending_[0];  // a lone 0x1E of avrdude's own
      pending_.erase(0, 1);
      continue;
    }
    if (!whole) return out;
    // The search starts behind the marker's text, whose first byte is the end byte too. While the
    // number is incomplete the whole marker stays pending and is matched afresh on the next call.
    const std::size_t end = pending_.find(kMarkerEnd, whole->size());
    if (end == std::string::npos) return out;
    const long value = std::atol(pending_.substr(whole->size(), end - whole->size()).c_str());
    pending_.erase(0, end + 1);
    if (whole == &exitMarker) {
      exitCode_ = static_cast<int>(value);
      done_ = true;
      pending_.clear();
      return out;
    }
    // Only the first positive id counts; later id markers are still removed from the output.
    if (shellPid_ == 0 && value > 0) shellPid_ = value;
  }
}

std::string ShellMarkerScanner::Flush() {
  std::string out;
  out.swap(pending_);
  return out;
}

bool ShellWatch::Ended(const std::string& stat, bool procShowsProcesses) {
  if (stat.empty()) return procShowsProcesses;
  // The command name in parentheses may hold blanks and parentheses itself.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(stat.substr(close + 1));
  std::string state;
  if (!(fields >> state)) return false;
  if (state == "Z" || state == "X" || state == "x") return true;
  // The start time is the 22nd field; the state was the 3rd.
  std::string skipped;
  for (int field = 4; field < 22; ++field) {
    if (!(fields >> skipped)) return false;
  }
  unsigned long long startTime = 0;
  if (!(fields >> startTime)) return false;
  if (seen_ && startTime != startTime_) return true;
  seen_ = true;
  startTime_ = startTime;
  return false;
}

}  // namespace bridge
