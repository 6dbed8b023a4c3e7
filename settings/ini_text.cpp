#include "settings/ini_text.h"

#include <cstddef>
#include <string_view>

#include "base/ascii_case.h"

namespace settings {

namespace {

// The profile calls' blanks: the ASCII white space and ^Z, a DOS end of file.
// None of them is ever a trail byte, so trimming byte by byte is safe.
bool IsBlank(unsigned char byte) { return mbcs::IsAsciiWhiteSpace(byte) || byte == 0x1A; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && IsBlank(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// One line, as offsets into the file's text.
struct Line {
  std::size_t end = 0;              // where its '\n' is, or the text ends
  std::size_t first = 0, last = 0;  // its text without the blanks around it
  bool section = false;
  std::size_t nameBegin = 0, nameEnd = 0;      // the section's name, or the key's
  std::size_t valueBegin = std::string::npos;  // after '=' and its blanks; npos without '='
};

Line ParseLine(const std::string& text, std::size_t begin, std::size_t end, mbcs::LeadByteTest isLead) {
  Line line;
  line.end = end;
  const std::string_view content = Trimmed(std::string_view(text).substr(begin, end - begin));
  line.first = content.data() - text.data();
  line.last = line.first + content.size();
  line.nameBegin = line.first;
  line.nameEnd = line.last;
  // One walk over whole characters finds the first '=' and the last ']'.
  std::size_t equals = std::string::npos, close = std::string::npos;
  for (std::size_t at = line.first; at < line.last;) {
    if (text[at] == '=' && equals == std::string::npos) equals = at;
    if (text[at] == ']') close = at;
    at += isLead(static_cast<unsigned char>(text[at])) && at + 1 < line.last ? 2 : 1;
  }
  // The name runs to the line's last ']'; a '[' line without one is read as a key.
  if (!content.empty() && content[0] == '[' && close != std::string::npos) {
    line.section = true;
    line.nameBegin = line.first + 1;
    line.nameEnd = close;
    return line;
  }
  if (equals == std::string::npos) return line;
  line.nameEnd = line.first + Trimmed(std::string_view(text).substr(line.first, equals - line.first)).size();
  line.valueBegin = line.last - Trimmed(std::string_view(text).substr(equals + 1, line.last - equals - 1)).size();
  return line;
}

bool Named(const std::string& text, const Line& line, std::string_view wanted) {
  return ascii::SameNoCase(std::string_view(text).substr(line.nameBegin, line.nameEnd - line.nameBegin), wanted);
}

// What one walk over the lines finds of [section] and its `key`. Only the
// first section so named counts, and its first such key, as with the profile calls.
struct Found {
  bool section = false;
  std::optional<Line> key;
  std::size_t lastLineEnd = 0;  // the end of the section's last line that is not blank
};

Found Find(const std::string& text, std::string_view section, std::string_view key, mbcs::LeadByteTest isLead) {
  Found found;
  bool inside = false;
  for (std::size_t begin = 0; begin < text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const Line line = ParseLine(text, begin, end, isLead);
    begin = end + 1;
    if (line.section) {
      if (inside) break;
      inside = !found.section && line.nameBegin != line.nameEnd && Named(text, line, section);
      if (inside) {
        found.section = true;
        found.lastLineEnd = line.end;
      }
    } else if (inside && line.first != line.last) {
      found.lastLineEnd = line.end;
      if (Named(text, line, key)) {
        found.key = line;
        break;
      }
    }
  }
  return found;
}

// The file's own line ending for added lines: "\r\n" unless its lines end in a bare "\n".
std::string LineEnding(const std::string& text) {
  const std::size_t newline = text.find('\n');
  return newline != std::string::npos && (newline == 0 || text[newline - 1] != '\r') ? "\n" : "\r\n";
}

}  // namespace

std::optional<std::string> FindIniValue(const std::string& text, const std::string& section, const std::string& key,
                                        mbcs::LeadByteTest isLead) {
  const Found found = Find(text, Trimmed(section), Trimmed(key), isLead);
  if (!found.key) return std::nullopt;
  const Line& line = *found.key;
  if (line.valueBegin == std::string::npos) return std::string();
  std::string value = text.substr(line.valueBegin, line.last - line.valueBegin);
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

std::string WithIniValue(const std::string& text, const std::string& section, const std::string& key,
                         const std::string& value, mbcs::LeadByteTest isLead) {
  const std::string_view sectionName = Trimmed(section), keyName = Trimmed(key);
  const Found found = Find(text, sectionName, keyName, isLead);
  std::string changed = text;
  if (found.key) {
    const Line& line = *found.key;
    if (line.valueBegin == std::string::npos) return changed.insert(line.last, "=" + value);
    return changed.replace(line.valueBegin, line.last - line.valueBegin, value);
  }
  const std::string ending = LineEnding(text);
  std::string added = std::string(keyName) + "=" + value + ending;
  if (!found.section) {
    if (!changed.empty() && changed.back() != '\n') changed += ending;
    return changed + "[" + std::string(sectionName) + "]" + ending + added;
  }
  // After the section's last line that is not blank, so the blank lines
  // before the next section stay between the two.
  if (found.lastLineEnd == text.size()) return changed + ending + added;
  return changed.insert(found.lastLineEnd + 1, added);
}

}  // namespace settings
