// Turns the tool's raw pipe chunks into text for the output area.
#pragma once

#include <cstddef>
#include <string>

#include "base/mbcs_text.h"

namespace programmer {

class OutputAssembler {
 public:
  explicit OutputAssembler(mbcs::LeadByteTest isLead) : isLead_(isLead) {}

  // Appends one chunk to `text`. NUL bytes are dropped, since the edit control
  // would end its text there; every other byte is kept. A lead byte that ends
  // the chunk is held back so that a character split between two reads is
  // shown whole.
  void Append(const char* data, std::size_t size, std::string& text);

  // The output has ended: a held-back byte goes out as it is.
  void Finish(std::string& text);

 private:
  mbcs::LeadByteTest isLead_;
  std::string held_;  // empty, or one lead byte
};

}  // namespace programmer
