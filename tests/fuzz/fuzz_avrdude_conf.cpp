// Reading avrdude.conf. Input: first byte even, any text to read; odd, the rest of
// the bytes choose a well-formed configuration, which is written out with the
// comments, strings and blocks that could mislead a reader, and whose parts a
// small model of its own works out.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "programmer/avrdude_conf.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using programmer::AvrdudeConf;
using programmer::AvrPart;
using programmer::ConfReading;
using programmer::DeviceSignature;
using programmer::ReadAvrdudeConf;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool SamePart(const AvrPart& a, const AvrPart& b) {
  return a.id == b.id && a.desc == b.desc && a.signature == b.signature;
}

bool SameParts(const std::vector<AvrPart>& a, const std::vector<AvrPart>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SamePart(a[i], b[i])) return false;
  }
  return true;
}

// What any successful reading must satisfy.
void CheckConf(const AvrdudeConf& conf) {
  const std::vector<AvrPart>& parts = conf.Parts();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    FUZZ_CHECK(!parts[i].id.empty());
    for (std::size_t j = 0; j < i; ++j) FUZZ_CHECK(!SameNoCase(parts[i].id, parts[j].id));
    const AvrPart* found = conf.FindPart(parts[i].id);
    FUZZ_CHECK(found == &parts[i]);
    if (parts[i].signature) {
      bool listed = false;
      for (const AvrPart* p : conf.PartsWithSignature(*parts[i].signature)) {
        FUZZ_CHECK(p->signature == parts[i].signature);
        FUZZ_CHECK(p->id[0] != '.');
        listed = listed || p == &parts[i];
      }
      FUZZ_CHECK(listed == (parts[i].id[0] != '.'));
    }
  }
}

void CheckAnyText(const std::string& text) {
  const ConfReading r = ReadAvrdudeConf(text);
  if (r.conf) CheckConf(*r.conf);

  // A comment line in front changes nothing but the line numbers.
  const ConfReading before = ReadAvrdudeConf("# part parent \"x\" ; \" memory\n" + text);
  FUZZ_CHECK(before.conf.has_value() == r.conf.has_value());
  if (r.conf) {
    FUZZ_CHECK(SameParts(before.conf->Parts(), r.conf->Parts()));
  } else {
    FUZZ_CHECK(before.problem.error == r.problem.error);
    FUZZ_CHECK(before.problem.line == r.problem.line + 1);
  }

  // Nor does a comment line after it (without a quote, which would close an open
  // string), except where an unfinished text ends.
  const ConfReading after = ReadAvrdudeConf(text + "\n# part ; memory ;\n");
  FUZZ_CHECK(after.conf.has_value() == r.conf.has_value());
  if (r.conf) {
    FUZZ_CHECK(SameParts(after.conf->Parts(), r.conf->Parts()));
  } else {
    FUZZ_CHECK(after.problem.error == r.problem.error);
    if (r.problem.error != programmer::ConfError::UnexpectedEnd) FUZZ_CHECK(after.problem.line == r.problem.line);
  }
}

// ---- Well-formed configurations and their parts

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  unsigned Next() { return pos_ < size_ ? data_[pos_++] : 0; }
  unsigned Below(unsigned n) { return Next() % n; }
  bool Left() const { return pos_ < size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

const char* const kIds[] = {"p0", "P0", "p1", "p2", "m8", "t2313", ".common"};
const char* const kDescs[] = {"",     "ATmega8", "x; part parent \"p0\" ;", "# not a comment",
                              "a\\b", "P1",      "memory \"flash\"",        "two\nlines"};
const char* const kNoise[] = {
    "",
    "  # part id = \"zz\"; ;\n",
    "\n# \"unclosed quote in a comment\n",
    "  memory \"flash\"\n    size = 8; # ;\n    read = \"0011.1000--;--\";\n  ;\n",
    "  memory \"w\"\n    alias \"flash\";\n  ;\n",
    "  memory \"efuse\" = NULL;\n",
    "  prog_modes = PM_ISP | PM_HVPP;\n",
    "  /* memory \"x\" ;\n ; part id = \"zz\"; */\n",
};

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string ByteText(unsigned value, unsigned style) {
  static const char kHex[] = "0123456789abcdef";
  if (style % 2 == 0) return std::to_string(value);
  return std::string("0x") + kHex[value >> 4] + kHex[value & 15];
}

// The part a name picks, as avrdude does it: an id first, then a description, any case.
const AvrPart* ModelFind(const std::vector<AvrPart>& parts, const std::string& name) {
  for (const AvrPart& p : parts) {
    if (SameNoCase(p.id, name)) return &p;
  }
  for (const AvrPart& p : parts) {
    if (SameNoCase(p.desc, name)) return &p;
  }
  return nullptr;
}

void CheckGenerated(Bytes& in) {
  std::string text;
  std::vector<AvrPart> model;
  for (int entry = 0; entry < 12 && in.Left(); ++entry) {
    text += kNoise[in.Below(3)];
    const unsigned kind = in.Below(4);
    if (kind == 0) {
      text += "default_serial = " + Quoted(kDescs[in.Below(8)]) + ";\n";
      continue;
    }
    if (kind == 1) {
      text += "programmer\n  id = \"usbasp\", \"x\";\n  type = \"usbasp\";\n  reset = ;\n;\n";
      continue;
    }
    AvrPart part;
    text += "part";
    if (kind == 3 && !model.empty()) {
      const AvrPart& parent = model[in.Below(static_cast<unsigned>(model.size()))];
      std::string name = in.Below(2) && !parent.desc.empty() ? parent.desc : parent.id;
      if (in.Below(2)) {
        for (char& c : name) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      }
      const AvrPart* picked = ModelFind(model, name);
      if (picked) part = *picked;
      text += " parent " + Quoted(name);
    }
    text += "\n";
    // Fields in any order, each perhaps more than once; the last one counts.
    const unsigned fields = 1 + in.Below(5);
    bool has_id = !part.id.empty();
    for (unsigned f = 0; f < fields || !has_id; ++f) {
      text += kNoise[in.Below(8)];
      const unsigned which = has_id ? in.Below(3) : 0;
      if (which == 0) {
        part.id = kIds[in.Below(7)];
        has_id = true;
        text += "  id = " + Quoted(part.id) + ";\n";
      } else if (which == 1) {
        part.desc = kDescs[in.Below(8)];
        text += "  desc = " + Quoted(part.desc) + ";\n";
      } else {
        DeviceSignature sig{};
        const unsigned style = in.Next();
        text += "  signature =";
        for (auto& b : sig) {
          b = static_cast<uint8_t>(in.Next());
          text += " " + ByteText(b, style);
        }
        text += ";\n";
        part.signature = sig;
      }
    }
    text += kNoise[in.Below(8)];
    text += ";\n";
    for (auto it = model.begin(); it != model.end();) {
      it = SameNoCase(it->id, part.id) ? model.erase(it) : it + 1;
    }
    model.push_back(part);
  }

  const ConfReading r = ReadAvrdudeConf(text);
  FUZZ_CHECK(r.conf.has_value());
  FUZZ_CHECK(SameParts(r.conf->Parts(), model));
  CheckConf(*r.conf);
  CheckAnyText(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    CheckAnyText(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  } else {
    Bytes in(data + 1, size - 1);
    CheckGenerated(in);
  }
  return 0;
}
