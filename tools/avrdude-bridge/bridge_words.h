// The Windows-independent half of the bridge that lets Burnlark under Wine
// run Debian's avrdude: which words carry a file name, and the line ends.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bridge {

// For "-U <memory>:<op>:<file>[:<format>]": the position and length of <file>
// inside the word, or npos when the word is no such operation.
struct FileSpan {
  std::size_t pos = std::string::npos;
  std::size_t length = 0;
};
FileSpan FileInMemoryOperation(const std::string& operation);

// A drive-letter or UNC path, which only Wine can turn into a Unix path.
bool IsWindowsAbsolutePath(const std::string& path);

// Replaces the file of every "-U" operation for which `translate` gives a
// non-empty result; every other word stays exactly as it came.
template <class Translate>
std::vector<std::string> TranslateFileArguments(std::vector<std::string> words, Translate translate) {
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i - 1] != "-U") continue;
    const FileSpan span = FileInMemoryOperation(words[i]);
    if (span.pos == std::string::npos) continue;
    const std::string file = words[i].substr(span.pos, span.length);
    if (!IsWindowsAbsolutePath(file)) continue;
    const std::string unixPath = translate(file);
    if (!unixPath.empty()) words[i].replace(span.pos, span.length, unixPath);
  }
  return words;
}

// A Linux tool ends its lines with LF alone; a Windows one, which Burnlark
// expects, with CR LF. Converts across chunk boundaries.
class LineEndConverter {
 public:
  std::string Convert(const char* data, std::size_t size);

 private:
  bool lastWasCr_ = false;
};

// avrdude's output reaches the bridge through a file, which shows no end when
// its writer is done. The shell that runs avrdude therefore writes its
// process id first and a marker with the exit status last, and the scanner
// finds both. The id lets the bridge notice a shell that ended without the
// last marker (killed, or its write lost).
inline constexpr char kPidMarker[] = "\036avrdude-bridge-pid ";
inline constexpr char kExitMarker[] = "\036avrdude-bridge-exit ";
inline constexpr char kMarkerEnd = '\036';

class ShellMarkerScanner {
 public:
  // Returns the bytes of the chunk that belong to avrdude's output. Bytes
  // that may begin a marker are held back until the next chunk tells.
  std::string Feed(const char* data, std::size_t size);
  bool Done() const { return done_; }
  int ExitCode() const { return exitCode_; }
  // The shell's Linux process id, 0 until its marker came.
  long ShellPid() const { return shellPid_; }
  // The stream ended without the exit marker: whatever was held back is output.
  std::string Flush();

 private:
  std::string pending_;
  bool done_ = false;
  int exitCode_ = 1;
  long shellPid_ = 0;
};

// Whether the shell still runs, judged from /proc/<pid>/stat as read each
// time (empty when it could not be opened) and whether /proc shows processes
// at all. A zombie has ended; so has a process that took over the id, which
// shows as another start time.
class ShellWatch {
 public:
  // True once the shell has certainly ended; an unreadable /proc never says so.
  bool Ended(const std::string& stat, bool procShowsProcesses);

 private:
  bool seen_ = false;
  unsigned long long startTime_ = 0;
};

}  // namespace bridge
