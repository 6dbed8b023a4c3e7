#include "production/pending_lines.h"

#include "production/production_log.h"

namespace production {

void PendingLines::Add(std::string line) { lines_.push_back(std::move(line)); }

std::size_t PendingLines::WriteTo(bool fileIsEmpty, const std::function<bool(std::string_view text)>& write) {
  if (fileIsEmpty && !write(LogFileStart())) return 0;
  std::size_t written = 0;
  while (!lines_.empty() && write(lines_.front())) {
    lines_.pop_front();
    ++written;
  }
  return written;
}

}  // namespace production
