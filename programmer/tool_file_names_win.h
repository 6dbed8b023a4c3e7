// File names as avrdude, an ANSI program, can be given them. It reads its
// arguments in the system's code page; a Chinese name on an English Windows,
// or a Korean one on a Chinese Windows, would reach it as question marks.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace programmer {

struct ToolFileName {
  enum class Way {
    AsGiven,    // the system's code page holds the name
    ShortName,  // the volume's 8.3 name for the same file
    Copy,       // a copy under a plain name, for this run only
  };
  std::string given;   // as the user gave it, code page 936
  std::string passed;  // what the command carries, code page 936
  Way way = Way::AsGiven;
};

// What to pass for file `given`: itself, else its short name, else `copyName`
// in a folder of this process under the user's temporary folder. An empty or
// missing file is passed as given: avrdude's own message then says so.
ToolFileName PassableFileName(const std::string& given, const std::string& copyName);

struct CopyFailure {
  std::string given;
  unsigned long error;
};

// The copies a run needs, made before it starts and removed after it.
class ToolFileCopies {
 public:
  ToolFileCopies() = default;
  ~ToolFileCopies() { Remove(); }
  ToolFileCopies(const ToolFileCopies&) = delete;
  ToolFileCopies& operator=(const ToolFileCopies&) = delete;

  // The first copy that could not be made, with the system's error number;
  // the copies made before it are removed again. A run must not go ahead
  // then: the folder may hold an older copy under the same name.
  std::optional<CopyFailure> Make(const std::vector<ToolFileName>& names);
  void Remove();

 private:
  std::vector<std::wstring> made_;
};

// Removes the copies' folders and serial images (run_leftovers.h) of ended
// processes from the temporary folder and `programFolder`: a crash left them.
void RemoveLeftoversOfEndedRuns(const std::wstring& programFolder);

}  // namespace programmer
