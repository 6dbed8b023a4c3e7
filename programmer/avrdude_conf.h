// The parts avrdude knows, read from the avrdude.conf that ships beside it: each
// part's id (what -p takes), description and signature.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "programmer/device_signature.h"

namespace programmer {

struct AvrPart {
  std::string id;    // "t2313"
  std::string desc;  // "ATtiny2313"
  std::optional<DeviceSignature> signature;
  std::optional<std::uint32_t> eepromSize;  // bytes; none for a part without EEPROM
  std::vector<std::string> memories;        // its memories' names, inherited ones first: "eeprom", "lfuse", ...
};

// Why a text is not a configuration avrdude would take (only what the reader checks).
enum class ConfError {
  BadCharacter,         // a control character or a byte above 0x7E outside strings and comments
  UnterminatedString,   // a quote that its line does not close
  UnterminatedComment,  // a "/*" that the file does not close
  UnexpectedEnd,        // the file ends inside a statement or an entry
  NotAStatement,        // a statement that is not "name = ...", or an entry with no statement
  StraySemicolon,       // a ';' outside any entry with nothing before it
  MissingParentName,    // "part parent" without a quoted name
  UnknownParent,        // "part parent" naming no part defined before it
  BadField,             // id or desc not one quoted string, signature not three bytes
  MissingId,            // a part that ends without an id
};

struct ConfProblem {
  ConfError error;
  std::size_t line;  // 1-based
};

class AvrdudeConf {
 public:
  // In the order avrdude keeps them: a part that repeats an id replaces the earlier one
  // and takes its place at the end.
  const std::vector<AvrPart>& Parts() const { return parts_; }

  // The part -p would pick for `name`: its id, or else its description, in any ASCII case.
  const AvrPart* FindPart(std::string_view name) const;

  // Every part with this signature, in file order. The common-values entries whose ids
  // start with '.' are no chips and are left out.
  std::vector<const AvrPart*> PartsWithSignature(const DeviceSignature& signature) const;

 private:
  friend struct ConfReader;
  std::vector<AvrPart> parts_;
};

struct ConfReading {
  std::optional<AvrdudeConf> conf;  // empty when the text is malformed
  ConfProblem problem{};            // when conf is empty: what and where
};

// Reads the text of avrdude.conf: '#' and C comments, quoted strings with C escapes,
// "name = value ... ;" statements, "programmer" and "part" entries (with their "memory"
// blocks) that end in an empty statement, and "part parent "X"", which starts from a copy
// of part X. Values other than a part's id, desc, signature, EEPROM size and
// memory names are skipped unread.
ConfReading ReadAvrdudeConf(std::string_view text);

}  // namespace programmer
