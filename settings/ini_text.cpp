#include "settings/ini_text.h"

#include <cstddef>
#include <vector>

#include "base/ascii_case.h"

namespace settings {

namespace {

// The profile calls' blanks: the ASCII white space and ^Z, a DOS end of file.
// None of them is ever a trail byte, so trimming byte by byte is safe.
bool IsBlank(unsigned char byte) { return mbcs::IsAsciiWhiteSpace(byte) || byte == 0x1A; }

struct Line {
  std::size_t begin = 0, end = 0;   // the line's text, without its '\n'
  std::size_t first = 0, last = 0;  // its text without the blanks around it
  bool section = false;
  std::string name;                            // the section's name, or the key's
  std::size_t valueBegin = std::string::npos;  // after '=' and its blanks; npos without '='
};

Line ParseLine(const std::string& text, std::size_t begin, std::size_t end, mbcs::LeadByteTest isLead) {
  Line line;
  line.begin = begin;
  line.end = end;
  std::size_t first = begin, last = end;
  while (first < last && IsBlank(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && IsBlank(static_cast<unsigned char>(text[last - 1]))) --last;
  line.first = first;
  line.last = last;
  if (first == last) return line;
  const std::string content = text.substr(first, last - first);
  if (content[0] == '[') {
    // The name runs to the line's last ']'; a '[' line without one is read as a key.
    const std::size_t close = mbcs::FindLastChar(content, ']', isLead);
    if (close != std::string::npos) {
      line.section = true;
      line.name = content.substr(1, close - 1);
      return line;
    }
  }
  std::size_t equals = std::string::npos;
  for (std::size_t at = 0; at < content.size(); at += mbcs::CharLength(content, at, isLead)) {
    if (content[at] == '=') {
      equals = at;
      break;
    }
  }
  if (equals == std::string::npos) {
    line.name = content;
    return line;
  }
  std::size_t nameEnd = equals;
  while (nameEnd > 0 && IsBlank(static_cast<unsigned char>(content[nameEnd - 1]))) --nameEnd;
  line.name = content.substr(0, nameEnd);
  std::size_t value = first + equals + 1;
  while (value < last && IsBlank(static_cast<unsigned char>(text[value]))) ++value;
  line.valueBegin = value;
  return line;
}

std::vector<Line> Lines(const std::string& text, mbcs::LeadByteTest isLead) {
  std::vector<Line> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    lines.push_back(ParseLine(text, begin, end, isLead));
    begin = end + 1;
  }
  return lines;
}

std::string Trimmed(const std::string& name) {
  std::size_t first = 0, last = name.size();
  while (first < last && IsBlank(static_cast<unsigned char>(name[first]))) ++first;
  while (last > first && IsBlank(static_cast<unsigned char>(name[last - 1]))) --last;
  return name.substr(first, last - first);
}

// Where [section] is: the index of its header line and of the line after its
// last; nothing when the file has no such section. Only the first counts, as
// with the profile calls.
struct SectionSpan {
  std::size_t header = 0, end = 0;
};

std::optional<SectionSpan> FindSection(const std::vector<Line>& lines, const std::string& section) {
  const std::string wanted = Trimmed(section);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].section || lines[i].name.empty() || !ascii::SameNoCase(lines[i].name, wanted)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && !lines[end].section) ++end;
    return SectionSpan{i, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<Line>& lines, const SectionSpan& span, const std::string& key) {
  const std::string wanted = Trimmed(key);
  for (std::size_t i = span.header + 1; i < span.end; ++i) {
    if (lines[i].first != lines[i].last && ascii::SameNoCase(lines[i].name, wanted)) return i;
  }
  return std::nullopt;
}

// The file's own line ending for added lines: "\r\n" unless its lines end in a bare "\n".
std::string LineEnding(const std::string& text) {
  const std::size_t newline = text.find('\n');
  return newline != std::string::npos && (newline == 0 || text[newline - 1] != '\r') ? "\n" : "\r\n";
}

}  // namespace

std::optional<std::string> FindIniValue(const std::string& text, const std::string& section, const std::string& key,
                                        mbcs::LeadByteTest isLead) {
  const std::vector<Line> lines = Lines(text, isLead);
  const std::optional<SectionSpan> span = FindSection(lines, section);
  if (!span) return std::nullopt;
  const std::optional<std::size_t> at = FindKey(lines, *span, key);
  if (!at) return std::nullopt;
  const Line& line = lines[*at];
  if (line.valueBegin == std::string::npos) return std::string();
  std::string value = text.substr(line.valueBegin, line.last - line.valueBegin);
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

std::string WithIniValue(const std::string& text, const std::string& section, const std::string& key,
                         const std::string& value, mbcs::LeadByteTest isLead) {
  const std::vector<Line> lines = Lines(text, isLead);
  const std::string ending = LineEnding(text);
  const std::optional<SectionSpan> span = FindSection(lines, section);
  if (!span) {
    std::string added = text;
    if (!added.empty() && added.back() != '\n') added += ending;
    return added + "[" + Trimmed(section) + "]" + ending + Trimmed(key) + "=" + value + ending;
  }
  if (const std::optional<std::size_t> at = FindKey(lines, *span, key)) {
    const Line& line = lines[*at];
    if (line.valueBegin == std::string::npos) {
      return text.substr(0, line.last) + "=" + value + text.substr(line.last);
    }
    return text.substr(0, line.valueBegin) + value + text.substr(line.last);
  }
  // After the section's last line that is not blank, so the blank lines
  // before the next section stay between the two.
  std::size_t after = span->header;
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    if (lines[i].first != lines[i].last) after = i;
  }
  const Line& line = lines[after];
  const std::string added = Trimmed(key) + "=" + value + ending;
  if (line.end == text.size()) return text + ending + added;
  return text.substr(0, line.end + 1) + added + text.substr(line.end + 1);
}

}  // namespace settings
