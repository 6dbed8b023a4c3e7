// Turns the tool's raw pipe chunks into text for the output area.
#pragma once

#include <cstddef>
#include <string>

#include "base/mbcs_text.h"

namespace programmer {

class OutputAssembler {
 public:
  explicit OutputAssembler(mbcs::LeadByteTest isLead) : isLead_(isLead) {}
  // For a tool that writes UTF-8, as any does on a system whose code page is
  // 65001: a character may have up to four bytes.
  static OutputAssembler Utf8() {
    OutputAssembler assembler(mbcs::IsLeadByteNone);
    assembler.utf8_ = true;
    return assembler;
  }

  // Appends one chunk to `text`. NUL bytes are dropped, since the edit control
  // would end its text there; every other byte is kept. A lead byte that ends
  // the chunk (the start of a UTF-8 character cut short) is held back so that
  // a character split between two reads is shown whole.
  void Append(const char* data, std::size_t size, std::string& text);

  // The output has ended: held-back bytes go out as they are.
  void Finish(std::string& text);

 private:
  // Where the cut-short character at the end of `bytes` starts, or its size.
  std::size_t CutCharacterAt(const std::string& bytes) const;

  mbcs::LeadByteTest isLead_;
  bool utf8_ = false;
  std::string held_;  // empty, or the start of one character
};

}  // namespace programmer
