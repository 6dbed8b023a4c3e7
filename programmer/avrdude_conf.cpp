/*
 * Reads the text of an avrdude.conf into a list of parts that can be looked up by name or
 * signature. The lexer splits the text into tokens, ReadAvrdudeConf gathers them up to each
 * semicolon, and ConfReader takes each such statement according to the entry it stands in, kept as
 * a stack of levels. A part starts as a copy of its parent, so the parent must be complete earlier
 * in the text. A part joins the list when its entry closes. The first problem ends the reading,
 * and then only the problem is handed back.
 */
#include "programmer/avrdude_conf.h"

#include <algorithm>
#include <utility>

#include "base/ascii_case.h"

namespace programmer {
namespace {

enum class Tok { Word, String, Equals, Comma, Semicolon };

struct Token {
  Tok kind;
  std::string text;  // a word as written; a string without its quotes, escapes undone
  std::size_t line;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (ascii::Lower(c) >= 'a' && ascii::Lower(c) <= 'f') return ascii::Lower(c) - 'a' + 10;
  return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Printable ASCII that is no punctuation of the file's own.
bool IsWordChar(char c) { return c > ' ' && c < 0x7F && c != '"' && c != '#' && c != ';' && c != '=' && c != ','; }

// Holds a view of the text, not a copy, so the text must outlive it. `line_` has to move with
// every line end passed, inside comments and strings too, or the problems reported later would
// name the wrong line.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // False at the end of the text or on an error (then problem is set).
  bool Next(Token& token, std::optional<ConfProblem>& problem) {
    // Blanks and comments may follow one another in any order, so this repeats until a token
    // starts. A # comment stops before its line end, which the next turn then counts.
    for (;;) {
      if (pos_ == text_.size()) return false;
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (IsSpace(c)) {
        ++pos_;
      } else if (c == '#') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (StartsComment(pos_)) {
        if (!SkipComment(problem)) return false;
      } else {
        break;
      }
    }
    const char c = text_[pos_];
    token.line = line_;
    token.text.clear();
    switch (c) {
      case ';':
        token.kind = Tok::Semicolon;
        ++pos_;
        return true;
      case '=':
        token.kind = Tok::Equals;
        ++pos_;
        return true;
      case ',':
        token.kind = Tok::Comma;
        ++pos_;
        return true;
      case '"':
        return ReadString(token, problem);
      default:
        break;
    }
    // Control characters and bytes from 0x7F up end the reading here; they are accepted only
    // inside strings and comments.
    if (!IsWordChar(c)) {
      problem = ConfProblem{ConfError::BadCharacter, line_};
      return false;
    }
    token.kind = Tok::Word;
    while (pos_ < text_.size() && IsWordChar(text_[pos_]) && !StartsComment(pos_)) token.text += text_[pos_++];
    return true;
  }

  std::size_t line() const { return line_; }

 private:
  bool StartsComment(std::size_t at) const { return at + 1 < text_.size() && text_[at] == '/' && text_[at + 1] == '*'; }

  bool SkipComment(std::optional<ConfProblem>& problem) {
    const std::size_t opened = line_;
    for (pos_ += 2; pos_ + 1 < text_.size(); ++pos_) {
      if (text_[pos_] == '\n') ++line_;
      if (text_[pos_] == '*' && text_[pos_ + 1] == '/') {
        pos_ += 2;
        return true;
      }
    }
    problem = ConfProblem{ConfError::UnterminatedComment, opened};
    return false;
  }

  // A string ends on its line, unless a backslash continues it, and its escapes are
  // undone as avrdude 7.1 does it; \u and \U stay as written.
  bool ReadString(Token& token, std::optional<ConfProblem>& problem) {
    token.kind = Tok::String;
    const std::size_t opened = line_;
    for (++pos_; pos_ < text_.size() && text_[pos_] != '"'; ++pos_) {
      // Leaves the loop at a character that is not a quote, which the check after it reports as an
      // unterminated string.
      if (text_[pos_] == '\n') break;
      // A backslash that is the very last character has nothing to escape and is kept as it is;
      // the string is then unterminated anyway.
      if (text_[pos_] != '\\' || pos_ + 1 == text_.size()) {
        token.text += text_[pos_];
        continue;
      }
      const char e = text_[++pos_];
      switch (e) {
        case '\n':
          ++line_;
          break;
        case '\r':
          break;
        case 'n':
          token.text += '\n';
          break;
        case 't':
          token.text += '\t';
          break;
        case 'a':
          token.text += '\a';
          break;
        case 'b':
          token.text += '\b';
          break;
        case 'e':
          token.text += '\x1B';
          break;
        case 'f':
          token.text += '\f';
          break;
        case 'r':
          token.text += '\r';
          break;
        case 'v':
          token.text += '\v';
          break;
        case '?':
        case '`':
        case '"':
        case '\'':
        case '\\':
          token.text += e;
          break;
        // Takes as many hex digits as follow and keeps the low byte: \x41 and \x141 both give 'A'.
        // Without a digit the two characters stay as written.
        case 'x': {
          unsigned value = 0;
          std::size_t digits = 0;
          while (pos_ + 1 < text_.size() && HexDigit(text_[pos_ + 1]) >= 0) {
            value = value * 16 + static_cast<unsigned>(HexDigit(text_[++pos_]));
            ++digits;
          }
          token.text += digits ? std::string(1, static_cast<char>(value & 0xFF)) : std::string("\\x");
          break;
        }
        default:
          // Up to three octal digits, the first already in `e`: \101 is 1 * 64 + 0 * 8 + 1 = 65,
          // 'A'. Any other escape keeps its backslash.
          if (e >= '0' && e <= '7') {
            unsigned value = static_cast<unsigned>(e - '0');
            for (int k = 0; k < 2 && pos_ + 1 < text_.size() && text_[pos_ + 1] >= '0' && text_[pos_ + 1] <= '7'; ++k)
              value = value * 8 + static_cast<unsigned>(text_[++pos_] - '0');
            token.text += static_cast<char>(value & 0xFF);
          } else {
            token.text += '\\';
            token.text += e;
          }
      }
    }
    if (pos_ == text_.size() || text_[pos_] != '"') {
      problem = ConfProblem{ConfError::UnterminatedString, opened};
      return false;
    }
    ++pos_;
    // avrdude keeps strings as C strings: a \0 ends one.
    token.text.resize(std::min(token.text.size(), token.text.find('\0')));
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
};

// A word that starts with a digit is a value, so it cannot stand on the left of an assignment.
bool IsName(const Token& t) {
  return t.kind == Tok::Word && !t.text.empty() &&
         ((t.text[0] >= 'a' && t.text[0] <= 'z') || (t.text[0] >= 'A' && t.text[0] <= 'Z') || t.text[0] == '_');
}

// An index past the end is simply no match, so callers may look ahead without checking the length.
// Case counts, and a quoted string never matches.
bool IsWord(const std::vector<Token>& s, std::size_t i, std::string_view word) {
  return i < s.size() && s[i].kind == Tok::Word && s[i].text == word;
}

bool IsString(const std::vector<Token>& s, std::size_t i) { return i < s.size() && s[i].kind == Tok::String; }

// "0x1e" or "30": one byte.
// A decimal or 0x-hex number no larger than `most`.
std::optional<std::uint32_t> NumberValue(const Token& t, std::uint32_t most) {
  if (t.kind != Tok::Word || t.text.empty()) return std::nullopt;
  std::string_view digits = t.text;
  int base = 10;
  // A lone "0x" is too short for this and fails below as a decimal at its x. A leading zero does
  // not mean octal: "010" is 10.
  if (digits.size() > 2 && digits[0] == '0' && ascii::Lower(digits[1]) == 'x') {
    digits.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  for (char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (base == 16 && ascii::Lower(c) >= 'a' && ascii::Lower(c) <= 'f') d = ascii::Lower(c) - 'a' + 10;
    if (d < 0) return std::nullopt;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    // Tested after each digit, so the value stays below 2^32 before the next multiplication and 64
    // bits cannot overflow, however long the word is.
    if (value > most) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint8_t> ByteValue(const Token& t) {
  const auto value = NumberValue(t, 0xFF);
  return value ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*value)) : std::nullopt;
}

}  // namespace

// Every id is tried before any description, so a description that equals another part's id cannot
// hide that part. The pointer leads into the list and is good only until the list changes.
const AvrPart* AvrdudeConf::FindPart(std::string_view name) const {
  for (const AvrPart& p : parts_) {
    if (ascii::SameNoCase(p.id, name)) return &p;
  }
  for (const AvrPart& p : parts_) {
    if (ascii::SameNoCase(p.desc, name)) return &p;
  }
  return nullptr;
}

// Several parts can share a signature, so all matches are returned, in list order. Entries whose
// id starts with a dot are left out, though FindPart still finds them as parents.
std::vector<const AvrPart*> AvrdudeConf::PartsWithSignature(const DeviceSignature& signature) const {
  std::vector<const AvrPart*> found;
  for (const AvrPart& p : parts_) {
    if (p.signature == signature && !(!p.id.empty() && p.id[0] == '.')) found.push_back(&p);
  }
  return found;
}

// Statements are the tokens up to each ';'. An entry's header ("part parent "X"",
// "memory "flash"") has no ';' of its own and stands before its first statement.
struct ConfReader {
  // The last level is the innermost open entry. Top stays at the bottom, because closing it is an
  // error, so `levels.back()` can be relied on.
  enum class Level { Top, Programmer, Part, Memory };

  AvrdudeConf conf;
  std::vector<Level> levels{Level::Top};
  AvrPart part;           // the part being read
  bool inEeprom = false;  // the memory block being read is the EEPROM
  std::optional<ConfProblem> problem;

  bool Fail(ConfError error, std::size_t line) {
    problem = ConfProblem{error, line};
    return false;
  }

  // An empty statement is a semicolon on its own, which is how an entry is closed.
  bool Statement(const std::vector<Token>& s, std::size_t end_line) {
    if (s.empty()) return CloseEntry(end_line);
    return StatementFrom(s, 0);
  }

  bool CloseEntry(std::size_t line) {
    switch (levels.back()) {
      case Level::Top:
        return Fail(ConfError::StraySemicolon, line);
      case Level::Part: {
        // A part with a parent begins with the parent's id, so this can only catch one without a
        // parent.
        if (part.id.empty()) return Fail(ConfError::MissingId, line);
        auto& parts = conf.parts_;
        // A later part with the same id, in any case of letters, replaces the earlier one and
        // moves to the end. This may move parts in memory, which is harmless here because a child
        // holds a copy of its parent.
        parts.erase(std::remove_if(parts.begin(), parts.end(),
                                   [&](const AvrPart& p) { return ascii::SameNoCase(p.id, part.id); }),
                    parts.end());
        parts.push_back(std::move(part));
        part = AvrPart{};
        break;
      }
      case Level::Programmer:
      case Level::Memory:
        break;
    }
    levels.pop_back();
    return true;
  }

  // `i` is where the statement proper begins, behind any headers already taken. With `part id =
  // "x"`, the first call sees `part` at Top, opens the entry and comes back here with `i` at 1 and
  // the level Part. The caller must make sure that `i` is inside `s`.
  bool StatementFrom(const std::vector<Token>& s, std::size_t i) {
    switch (levels.back()) {
      case Level::Top:
        // 7.3 adds serialadapter entries, shaped as programmers are.
        if (IsWord(s, i, "part") || IsWord(s, i, "programmer") || IsWord(s, i, "serialadapter")) return OpenEntry(s, i);
        return Assignment(s, i);
      case Level::Part:
        if (IsWord(s, i, "memory") && IsString(s, i + 1)) {
          const std::string& name = s[i + 1].text;
          inEeprom = name == "eeprom";
          auto& memories = part.memories;
          const auto known = std::find(memories.begin(), memories.end(), name);
          // memory "efuse" = NULL; drops an inherited memory and opens no block.
          if (i + 2 < s.size() && s[i + 2].kind == Tok::Equals) {
            // The size goes with the memory, or a child that drops its EEPROM would keep the
            // parent's size.
            if (inEeprom) part.eepromSize.reset();
            if (known != memories.end()) memories.erase(known);
            return true;
          }
          // An inherited memory, or one opened twice, is already listed; the block then only
          // amends it.
          if (known == memories.end()) memories.push_back(name);
          levels.push_back(Level::Memory);
          return FirstStatement(s, i + 2);
        }
        return PartField(s, i);
      case Level::Memory:
        // An alias has no equals sign, so Assignment would refuse it. It is accepted and not
        // recorded.
        if (IsWord(s, i, "alias") && IsString(s, i + 1) && s.size() == i + 2) return true;
        if (inEeprom && IsWord(s, i, "size") && s.size() == i + 3) {
          if (!Assignment(s, i)) return false;
          // A size that is no plain number, or is above 0x10000, is no error: the size known so
          // far, perhaps the parent's, stays.
          if (const auto size = NumberValue(s[i + 2], 0x10000)) part.eepromSize = *size;
          return true;
        }
        return Assignment(s, i);
      case Level::Programmer:
        return Assignment(s, i);
    }
    return Fail(ConfError::NotAStatement, s[i].line);
  }

  // Takes the header and opens the level. A programmer's or serialadapter's parent is passed over
  // without being looked up, since those entries are only checked for form and not kept.
  bool OpenEntry(const std::vector<Token>& s, std::size_t i) {
    const bool is_part = s[i].text == "part";
    ++i;
    const AvrPart* parent = nullptr;
    if (IsWord(s, i, "parent")) {
      if (!IsString(s, i + 1)) return Fail(ConfError::MissingParentName, s[i].line);
      if (is_part) {
        parent = conf.FindPart(s[i + 1].text);
        if (!parent) return Fail(ConfError::UnknownParent, s[i + 1].line);
      }
      i += 2;
    }
    // A full copy, so id, description, signature, memories and EEPROM size all hold until the
    // child's own statements change them.
    if (is_part) part = parent ? *parent : AvrPart{};
    levels.push_back(is_part ? Level::Part : Level::Programmer);
    return FirstStatement(s, i);
  }

  // An entry needs at least one statement after its header.
  bool FirstStatement(const std::vector<Token>& s, std::size_t i) {
    // Also keeps the index valid for StatementFrom. The header's own tokens are in `s`, so
    // `back()` exists.
    if (i == s.size()) return Fail(ConfError::NotAStatement, s.back().line);
    return StatementFrom(s, i);
  }

  // Checks the form only: a name, then an equals sign. What follows is not looked at, so settings
  // this reader has no use for pass whatever their values are.
  bool Assignment(const std::vector<Token>& s, std::size_t i) {
    if (IsName(s[i]) && i + 1 < s.size() && s[i + 1].kind == Tok::Equals) return true;
    return Fail(ConfError::NotAStatement, s[i].line);
  }

  bool PartField(const std::vector<Token>& s, std::size_t i) {
    if (!Assignment(s, i)) return false;
    const std::string& name = s[i].text;
    // Assignment has made sure of the name and the equals sign, so this cannot go below zero.
    // `signature = 0x1e 0x95 0x0f` is five tokens and leaves three; a comma would count as one
    // too.
    const std::size_t values = s.size() - (i + 2);
    if (name == "id" || name == "desc") {
      if (values != 1 || !IsString(s, i + 2)) return Fail(ConfError::BadField, s[i].line);
      (name == "id" ? part.id : part.desc) = s[i + 2].text;
    } else if (name == "signature") {
      if (values != 3) return Fail(ConfError::BadField, s[i].line);
      DeviceSignature sig{};
      for (std::size_t k = 0; k < 3; ++k) {
        const auto byte = ByteValue(s[i + 2 + k]);
        if (!byte) return Fail(ConfError::BadField, s[i].line);
        sig[k] = *byte;
      }
      part.signature = sig;
    }
    return true;
  }
};

// Each turn either adds a token to the statement or, at a semicolon, hands the statement over and
// starts a new one. The loop ends at the end of the text or on a problem from the lexer or the
// reader, both kept in `reader.problem`.
ConfReading ReadAvrdudeConf(std::string_view text) {
  Lexer lexer(text);
  ConfReader reader;
  std::vector<Token> statement;
  Token token;
  while (lexer.Next(token, reader.problem)) {
    if (token.kind != Tok::Semicolon) {
      // The moved-from token is used again: Next sets its kind and line and clears its text before
      // filling it.
      statement.push_back(std::move(token));
      continue;
    }
    if (!reader.Statement(statement, token.line)) break;
    statement.clear();
  }
  // Tokens without a closing semicolon, or an entry still open, mean the text was cut short. An
  // earlier problem is kept, as it is the cause.
  if (!reader.problem && (!statement.empty() || reader.levels.size() > 1))
    reader.problem = ConfProblem{ConfError::UnexpectedEnd, lexer.line()};
  ConfReading reading;
  if (reader.problem) {
    reading.problem = *reader.problem;
  } else {
    reading.conf = std::move(reader.conf);
  }
  return reading;
}

}  // namespace programmer
