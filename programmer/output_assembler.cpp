#include "programmer/output_assembler.h"

namespace programmer {

void OutputAssembler::Append(const char* data, std::size_t size, std::string& text) {
  std::string bytes;
  bytes.swap(held_);
  bytes.reserve(bytes.size() + size);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != '\0') bytes += data[i];
  }
  const std::size_t cut = CutCharacterAt(bytes);
  held_ = bytes.substr(cut);
  bytes.resize(cut);
  text += bytes;
}

std::size_t OutputAssembler::CutCharacterAt(const std::string& bytes) const {
  if (utf8_) {
    // A UTF-8 character's first byte says its length; the bytes after it are
    // 10xxxxxx, so the last first byte in reach is the one that may be cut.
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
      const unsigned char byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
      if ((byte & 0xC0) == 0x80) continue;
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      return length > back ? bytes.size() - back : bytes.size();
    }
    return bytes.size();
  }
  // The chunk starts on a character boundary, so a walk from its start tells
  // whether the last byte opens a character that the next read completes.
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const bool lead = isLead_(static_cast<unsigned char>(bytes[pos]));
    if (lead && pos + 1 == bytes.size()) return pos;
    pos += lead ? 2 : 1;
  }
  return bytes.size();
}

void OutputAssembler::Finish(std::string& text) {
  text += held_;
  held_.clear();
}

}  // namespace programmer
