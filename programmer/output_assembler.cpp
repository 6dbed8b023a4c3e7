#include "programmer/output_assembler.h"

namespace programmer {

void OutputAssembler::Append(const char* data, std::size_t size, std::string& text) {
  std::string bytes;
  bytes.swap(held_);
  bytes.reserve(bytes.size() + size);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != '\0') bytes += data[i];
  }
  // The chunk starts on a character boundary, so a walk from its start tells
  // whether the last byte opens a character that the next read completes.
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const bool lead = isLead_(static_cast<unsigned char>(bytes[pos]));
    if (lead && pos + 1 == bytes.size()) {
      held_ = bytes.substr(pos);
      bytes.resize(pos);
      break;
    }
    pos += lead ? 2 : 1;
  }
  text += bytes;
}

void OutputAssembler::Finish(std::string& text) {
  text += held_;
  held_.clear();
}

}  // namespace programmer
