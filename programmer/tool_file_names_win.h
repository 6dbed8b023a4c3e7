// File names as avrdude, an ANSI program, can be given them. It reads its
// arguments in the system's code page; a Chinese name on an English Windows,
// or a Korean one on a Chinese Windows, would reach it as question marks.
#pragma once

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

// The copies a run needs, made before it starts and removed after it.
class ToolFileCopies {
 public:
  ToolFileCopies() = default;
  ~ToolFileCopies() { Remove(); }
  ToolFileCopies(const ToolFileCopies&) = delete;
  ToolFileCopies& operator=(const ToolFileCopies&) = delete;

  // False when a copy could not be made; the others stay until Remove. The
  // run goes ahead: avrdude says in its output that it cannot open the file.
  bool Make(const std::vector<ToolFileName>& names);
  void Remove();

 private:
  std::vector<std::wstring> made_;
};

}  // namespace programmer
