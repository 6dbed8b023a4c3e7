#include "production/pending_lines.h"

#include "production/production_log.h"

namespace production {

void PendingLines::Add(std::string line) { lines_.push_back(std::move(line)); }

std::string PendingLines::Joined() const {
  std::string joined;
  for (const std::string& line : lines_) joined += line;
  return joined;
}

void PendingLines::AddJoined(std::string_view kept) {
  // Each line ends with CR LF; a last one cut short by a crash still counts.
  while (!kept.empty()) {
    const std::size_t end = kept.find("\r\n");
    const std::size_t length = end == std::string_view::npos ? kept.size() : end + 2;
    std::string line(kept.substr(0, length));
    if (end == std::string_view::npos) line += "\r\n";
    lines_.push_back(std::move(line));
    kept.remove_prefix(length);
  }
}

void PendingLines::DropWritten(std::string_view logEnd) {
  // The log's lines are whole lines: a match must start where a line starts.
  while (!lines_.empty()) {
    const std::string& line = lines_.front();
    bool found = false;
    for (std::size_t at = logEnd.find(line); at != std::string_view::npos; at = logEnd.find(line, at + 1)) {
      if (at == 0 || logEnd[at - 1] == '\n') {
        found = true;
        break;
      }
    }
    if (!found) return;
    lines_.pop_front();
  }
}

std::size_t PendingLines::WriteTo(std::string_view fileStart, const std::function<bool(std::string_view text)>& write) {
  // A file that holds only part of its start had it cut short by a failed
  // write (a full disk): the rest goes first, or every line would follow half
  // a heading, perhaps without its byte-order mark. Any other file is left
  // as it begins.
  const std::string start = LogFileStart();
  if (fileStart.size() < start.size() && start.compare(0, fileStart.size(), fileStart) == 0 &&
      !write(std::string_view(start).substr(fileStart.size()))) {
    return 0;
  }
  std::size_t written = 0;
  while (!lines_.empty() && write(lines_.front())) {
    lines_.pop_front();
    ++written;
  }
  return written;
}

}  // namespace production
