// Log lines that could not be written yet: Excel locks a CSV file it has
// open, and an operator opens the log mid-shift. The lines wait here, in
// order, and go first once the file opens again. The file itself is the
// caller's; this only decides what goes in and what still waits.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace production {

// How much of the log's start WriteTo needs to see: more than LogFileStart().
inline constexpr std::size_t kLogStartBytes = 256;

class PendingLines {
 public:
  // Puts `line` behind the lines already waiting.
  void Add(std::string line);

  // Writes into a file that is open for appending and begins with
  // `fileStart` (its first kLogStartBytes, or all of a shorter file): what
  // it lacks of its start (LogFileStart), then the waiting lines, oldest
  // first, each through `write`, which appends the text, flushes it and says
  // whether all of it got there. The first failure stops the rest, which keep
  // waiting. Returns the number of lines written.
  std::size_t WriteTo(std::string_view fileStart, const std::function<bool(std::string_view text)>& write);

  // All waiting lines, oldest first, as the file beside the log keeps them.
  std::string Joined() const;
  // Takes the lines of `kept` (such a file) behind the ones waiting.
  void AddJoined(std::string_view kept);
  // Drops the waiting lines that `logEnd` (the end of the log) holds already:
  // written just before a crash took the chance to say so, they go in once.
  void DropWritten(std::string_view logEnd);

  std::size_t size() const { return lines_.size(); }
  bool empty() const { return lines_.empty(); }

 private:
  std::deque<std::string> lines_;
};

}  // namespace production
