#include "programmer/command_line_quoting.h"

namespace programmer {

namespace {

bool NeedsQuotes(const std::string& word, mbcs::LeadByteTest isLead) {
  for (std::size_t pos = 0; pos < word.size(); pos += mbcs::CharLength(word, pos, isLead)) {
    const char c = word[pos];
    if (mbcs::CharLength(word, pos, isLead) == 1 && (c == ' ' || c == '\t' || c == '"')) return true;
  }
  return false;
}

}  // namespace

std::string QuoteArgument(const std::string& word, mbcs::LeadByteTest isLead) {
  if (!NeedsQuotes(word, isLead)) return word;

  // Backslashes are literal unless they precede a double quote; there each
  // one must be doubled, and so must those before the closing quote.
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (std::size_t pos = 0; pos < word.size();) {
    const std::size_t len = mbcs::CharLength(word, pos, isLead);
    const char c = word[pos];
    if (len == 1 && c == '\\') {
      ++backslashes;
    } else {
      if (len == 1 && c == '"') {
        quoted.append(backslashes + 1, '\\');
      }
      backslashes = 0;
    }
    quoted.append(word, pos, len);
    pos += len;
  }
  quoted.append(backslashes, '\\');
  quoted += '"';
  return quoted;
}

std::vector<std::string> SplitCommandLine(const std::string& line, mbcs::LeadByteTest isLead) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  const std::size_t n = line.size();
  for (;;) {
    while (pos < n && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= n) break;

    std::string word;
    bool inQuotes = false;
    while (pos < n) {
      const char c = line[pos];
      if (!inQuotes && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        std::size_t count = 0;
        while (pos < n && line[pos] == '\\') {
          ++count;
          ++pos;
        }
        if (pos < n && line[pos] == '"') {
          // 2n backslashes + quote: n backslashes and a toggle; 2n+1: n and a literal quote.
          word.append(count / 2, '\\');
          if (count % 2 == 1) {
            word += '"';
            ++pos;
          }
        } else {
          word.append(count, '\\');
        }
        continue;
      }
      if (c == '"') {
        // Inside quotes, "" stands for one literal quote and keeps the quotes open.
        if (inQuotes && pos + 1 < n && line[pos + 1] == '"') {
          word += '"';
          pos += 2;
        } else {
          inQuotes = !inQuotes;
          ++pos;
        }
        continue;
      }
      const std::size_t len = mbcs::CharLength(line, pos, isLead);
      word.append(line, pos, len);
      pos += len;
    }
    words.push_back(std::move(word));
  }
  return words;
}

}  // namespace programmer
