// The files a read-back writes. avrdude writes into temporary files beside
// the targets; only a read that succeeded, from a chip whose lock allows
// reading, replaces the targets, each by one rename on its own volume. A read
// that fails, is stopped or meets a locked chip leaves the old files as they
// were and no temporary file behind.
#pragma once

#include <windows.h>

#include <string>

class ReadBackFiles {
 public:
  ReadBackFiles() = default;
  ~ReadBackFiles() { Discard(); }
  ReadBackFiles(const ReadBackFiles&) = delete;
  ReadBackFiles& operator=(const ReadBackFiles&) = delete;

  // Makes the temporary files for targets `flash` and `eeprom` (code page
  // 936). Empty on success, else the message that refuses the read.
  std::string Prepare(const std::string& flash, const std::string& eeprom);
  bool Prepared() const { return !flash_.temp.empty(); }
  // The names avrdude writes to.
  const std::string& FlashPassed() const { return flash_.passed; }
  const std::string& EepromPassed() const { return eeprom_.passed; }
  const std::string& FlashTarget() const { return flash_.target; }
  const std::string& EepromTarget() const { return eeprom_.target; }

  // The read is good: the temporary files take the targets' names. Empty on
  // success, else what failed; a file that could not take its name is left
  // under its temporary one, which the message names, so no byte read is lost.
  std::string Keep();
  // The read is not to be kept: the temporary files go.
  void Discard();

 private:
  struct File {
    std::string target;  // as the user named it
    std::wstring temp;   // beside it
    std::string passed;  // the temporary file as avrdude is given it
  };
  std::string MakeTemp(File& file, const std::string& target, const char* suffix);
  File flash_;
  File eeprom_;
};
