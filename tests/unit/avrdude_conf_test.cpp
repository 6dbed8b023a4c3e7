#include "programmer/avrdude_conf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using programmer::AvrdudeConf;
using programmer::AvrPart;
using programmer::ConfError;
using programmer::ConfReading;
using programmer::DeviceSignature;
using programmer::ReadAvrdudeConf;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Fixture() {
  const std::string text = ReadFile(std::string(BURNLARK_AVRDUDE_CONF_DIR) + "/avrdude-7.1-trimmed.conf");
  EXPECT_FALSE(text.empty()) << "missing fixture avrdude-7.1-trimmed.conf";
  return text;
}

std::vector<std::string> Ids(const std::vector<const AvrPart*>& parts) {
  std::vector<std::string> ids;
  for (const AvrPart* p : parts) ids.push_back(p->id);
  return ids;
}

std::vector<std::string> Ids(const AvrdudeConf& conf) {
  std::vector<std::string> ids;
  for (const AvrPart& p : conf.Parts()) ids.push_back(p.id);
  return ids;
}

constexpr DeviceSignature kT2313{0x1E, 0x91, 0x0A};
constexpr DeviceSignature kM328p{0x1E, 0x95, 0x0F};

TEST(AvrdudeConfTest, ReadsThePartsOfTheShippedFileWithInheritance) {
  const ConfReading r = ReadAvrdudeConf(Fixture());
  ASSERT_TRUE(r.conf) << "error " << static_cast<int>(r.problem.error) << " at line " << r.problem.line;
  EXPECT_EQ(Ids(*r.conf), (std::vector<std::string>{"2313", "m8", "m328", "m328p", "t2313", "t2313a",
                                                    ".reduced_core_tiny", "t4", ".avr8x", "lgt8f328p"}));
  struct Expected {
    const char* id;
    const char* desc;
    std::optional<DeviceSignature> signature;
  };
  const Expected expected[] = {
      {"2313", "AT90S2313", DeviceSignature{0x1E, 0x91, 0x01}},
      {"m8", "ATmega8", DeviceSignature{0x1E, 0x93, 0x07}},
      {"m328", "ATmega328", DeviceSignature{0x1E, 0x95, 0x14}},
      {"m328p", "ATmega328P", kM328p},  // its own signature over its parent's
      {"t2313", "ATtiny2313", kT2313},
      {"t2313a", "ATtiny2313A", kT2313},  // inherited from t2313
      {".reduced_core_tiny", "Common values for reduced core tinys", std::nullopt},
      {"t4", "ATtiny4", DeviceSignature{0x1E, 0x8F, 0x0A}},
      {".avr8x", "AVR8X family common values", std::nullopt},
      {"lgt8f328p", "LGT8F328P", kM328p},
  };
  for (const Expected& e : expected) {
    const AvrPart* p = r.conf->FindPart(e.id);
    ASSERT_NE(p, nullptr) << e.id;
    EXPECT_EQ(p->id, e.id);
    EXPECT_EQ(p->desc, e.desc) << e.id;
    EXPECT_EQ(p->signature, e.signature) << e.id;
  }
  // The EEPROM's size, for a serial that must fit: inherited with the rest.
  EXPECT_EQ(r.conf->FindPart("2313")->eepromSize, 128u);
  EXPECT_EQ(r.conf->FindPart("m328")->eepromSize, 1024u);
  EXPECT_EQ(r.conf->FindPart("m328p")->eepromSize, 1024u);
  EXPECT_EQ(r.conf->FindPart("t4")->eepromSize, std::nullopt);
}

TEST(AvrdudeConfTest, AChildPartKeepsItsParentsMemoriesUnlessItDropsThem) {
  const ConfReading r = ReadAvrdudeConf(
      "part id = \"p\"; memory \"eeprom\" size = 8; ; memory \"lfuse\" size = 1; ; memory \"efuse\" size = 1; ;\n"
      "  memory \"lock\" size = 1; ; ;\n"
      "part parent \"p\" id = \"c\"; memory \"efuse\" = NULL; memory \"lfuse\" size = 1; ; memory \"hfuse\""
      " size = 1; ; ;\n");
  ASSERT_TRUE(r.conf) << "error " << static_cast<int>(r.problem.error) << " at line " << r.problem.line;
  EXPECT_EQ(r.conf->FindPart("p")->memories, (std::vector<std::string>{"eeprom", "lfuse", "efuse", "lock"}));
  EXPECT_EQ(r.conf->FindPart("c")->memories, (std::vector<std::string>{"eeprom", "lfuse", "lock", "hfuse"}));
}

TEST(AvrdudeConfTest, FindsAPartByIdOrDescriptionInAnyCaseAsAvrdudeDoes) {
  const ConfReading r = ReadAvrdudeConf(Fixture());
  ASSERT_TRUE(r.conf);
  struct Case {
    const char* name;
    const char* id;  // nullptr: none
  };
  const Case cases[] = {
      {"t2313", "t2313"},    {"T2313A", "t2313a"}, {"ATtiny2313", "t2313"}, {"attiny2313a", "t2313a"}, {"2313", "2313"},
      {"at90s2313", "2313"}, {"M8", "m8"},         {"t2313 ", nullptr},     {"attiny", nullptr},       {"", nullptr},
      {"m", nullptr},
  };
  for (const Case& c : cases) {
    const AvrPart* p = r.conf->FindPart(c.name);
    if (!c.id) {
      EXPECT_EQ(p, nullptr) << c.name;
    } else {
      ASSERT_NE(p, nullptr) << c.name;
      EXPECT_EQ(p->id, c.id) << c.name;
    }
  }
}

TEST(AvrdudeConfTest, FindsEveryChipThatSharesASignature) {
  const ConfReading r = ReadAvrdudeConf(Fixture());
  ASSERT_TRUE(r.conf);
  EXPECT_EQ(Ids(r.conf->PartsWithSignature(kT2313)), (std::vector<std::string>{"t2313", "t2313a"}));
  EXPECT_EQ(Ids(r.conf->PartsWithSignature(kM328p)), (std::vector<std::string>{"m328p", "lgt8f328p"}));
  EXPECT_EQ(Ids(r.conf->PartsWithSignature({0x1E, 0x93, 0x07})), (std::vector<std::string>{"m8"}));
  EXPECT_TRUE(r.conf->PartsWithSignature({0x1E, 0x99, 0x99}).empty());

  // A common-values entry is no chip, even with a signature its children inherit.
  const ConfReading common = ReadAvrdudeConf(
      "part id = \".common\"; signature = 0x1e 0x90 0x07; ;\n"
      "part parent \".common\" id = \"t13x\"; ;\n");
  ASSERT_TRUE(common.conf);
  EXPECT_EQ(Ids(common.conf->PartsWithSignature({0x1E, 0x90, 0x07})), (std::vector<std::string>{"t13x"}));
}

// Comments, strings and nesting, each in a small text: the parts read, id:desc:signature.
TEST(AvrdudeConfTest, OnlyRealEntriesMakeParts) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> parts;
  };
  auto describe = [](const AvrdudeConf& conf) {
    std::vector<std::string> out;
    for (const AvrPart& p : conf.Parts()) {
      std::string s = p.id + ":" + p.desc + ":";
      if (p.signature) {
        for (auto b : *p.signature) s += std::to_string(b) + ".";
      }
      out.push_back(s);
    }
    return out;
  };
  const Case cases[] = {
      {"an empty file", "", {}},
      {"only comments and defaults", "# part id = \"x\"; ;\ndefault_serial = \"/dev/ttyS0\";\n", {}},
      {"'part' in a comment after a statement", "part id = \"a\"; # part parent \"zz\"\n  desc = \"A\"; ;", {"a:A:"}},
      {"';', '#' and 'part' inside strings",
       "part id = \"a\"; desc = \"x; part parent \\\"q\\\" ; # y\"; signature = 0x1e 0x90 1; ;",
       {"a:x; part parent \"q\" ; # y:30.144.1."}},
      {"C escapes, as avrdude undoes them",
       "part id = \"a\"; desc = \"t\\tq\\\"x\\x41o\\101\\q\"; ;",
       {"a:t\tq\"xAoA\\q:"}},
      {"a string continued on the next line", "part id = \"a\"; desc = \"one\\\ntwo\"; ;", {"a:onetwo:"}},
      {"C comments over lines", "/* part id = \"x\"; ;\n */ part id = \"a\"; /* ; */ desc = \"A\"; ;", {"a:A:"}},
      {"memory blocks, an alias and = NULL",
       "part id = \"a\";\n memory \"flash\" size = 1; read = \"x;\"; ;\n memory \"w\" alias \"flash\"; ;\n"
       " memory \"efuse\" = NULL;\n signature = 0x1E 0x91 0x0A;\n;",
       {"a::30.145.10."}},
      {"a programmer and a programmer parent",
       "programmer id = \"p\", \"q\"; type = \"usbasp\"; reset = ; ;\n"
       "programmer parent \"p\" id = \"r\"; ;\npart id = \"a\"; ;",
       {"a::"}},
      {"7.3's serial adapters, a parent too",
       "serialadapter # ch340\n id = \"ch340\"; usbvid = 0x1a86; usbpid = 0x7523;\n;\n"
       "serialadapter parent \"ch340\" id = \"ch341\"; ;\npart id = \"a\"; ;",
       {"a::"}},
      {"CR LF line ends", "part\r\n  id = \"a\";\r\n  desc = \"A\";\r\n;\r\n", {"a:A:"}},
      {"a parent named by description in another case",
       "part id = \"a\"; desc = \"AlphA\"; signature = 1 2 3; ;\npart parent \"ALPHA\" id = \"b\"; ;",
       {"a:AlphA:1.2.3.", "b:AlphA:1.2.3."}},
      {"a chain of parents, each changing one field",
       "part id = \"a\"; desc = \"A\"; signature = 1 2 3; ;\n"
       "part parent \"a\" id = \"b\"; desc = \"B\"; ;\n"
       "part parent \"b\" id = \"c\"; signature = 4 5 6; ;",
       {"a:A:1.2.3.", "b:B:1.2.3.", "c:B:4.5.6."}},
      {"a later part with the same id replaces the first and goes last",
       "part id = \"a\"; desc = \"one\"; ;\npart id = \"b\"; ;\npart id = \"A\"; desc = \"two\"; ;",
       {"b::", "A:two:"}},
      {"a child without an id of its own replaces its parent",
       "part id = \"a\"; desc = \"one\"; ;\npart parent \"a\" desc = \"two\"; ;",
       {"a:two:"}},
  };
  for (const Case& c : cases) {
    const ConfReading r = ReadAvrdudeConf(c.text);
    ASSERT_TRUE(r.conf) << c.what << ": error " << static_cast<int>(r.problem.error) << " at line " << r.problem.line;
    EXPECT_EQ(describe(*r.conf), c.parts) << c.what;
  }
}

TEST(AvrdudeConfTest, AMalformedFileGivesAnErrorAndItsLine) {
  struct Case {
    std::string text;
    ConfError error;
    std::size_t line;
  };
  const Case cases[] = {
      {"part id = \"a\";\n desc = \"no end;\n;\n", ConfError::UnterminatedString, 2},
      // A string ends on its line, as in avrdude.
      {"part id = \"a\";\n desc = \"two\nlines\"; ;\n", ConfError::UnterminatedString, 2},
      {"part id = \"a\"; ;\n/* no end\n", ConfError::UnterminatedComment, 2},
      {"part id = \"a\";\n desc = \"A\";\n", ConfError::UnexpectedEnd, 3},
      {"part id = \"a\"; memory \"flash\" size = 1; ;", ConfError::UnexpectedEnd, 1},
      {"part id = \"a\"; desc = \"A\"", ConfError::UnexpectedEnd, 1},
      {"default_serial = \"x\";\n;\n", ConfError::StraySemicolon, 2},
      {"part id = \"a\"; ;\n;", ConfError::StraySemicolon, 2},
      {"part parent t13 id = \"x\"; ;", ConfError::MissingParentName, 1},
      {"part id = \"a\"; ;\n\npart parent \"b\" id = \"c\"; ;", ConfError::UnknownParent, 3},
      // A parent has to come first, as avrdude reads the file once.
      {"part parent \"b\" id = \"c\"; ;\npart id = \"b\"; ;", ConfError::UnknownParent, 1},
      {"part id = a; ;", ConfError::BadField, 1},
      {"part id = \"a\", \"b\"; ;", ConfError::BadField, 1},
      {"part id = \"a\";\n desc = ; ;", ConfError::BadField, 2},
      {"part id = \"a\";\n signature = 0x1e 0x91; ;", ConfError::BadField, 2},
      {"part id = \"a\";\n signature = 0x1e 0x91 0x100; ;", ConfError::BadField, 2},
      {"part id = \"a\";\n signature = 0x1e 0x91 0xzz; ;", ConfError::BadField, 2},
      {"part id = \"a\";\n signature = 0x1e, 0x91, 0x0a; ;", ConfError::BadField, 2},
      {"part desc = \"no id\";\n;", ConfError::MissingId, 2},
      {"part ;", ConfError::NotAStatement, 1},
      {"part id = \"x\"; ;\npart parent \"x\" ;", ConfError::NotAStatement, 2},
      {"hello world;", ConfError::NotAStatement, 1},
      {"part id = \"a\"; part id = \"b\"; ;", ConfError::NotAStatement, 1},
      {"part id = \"a\"; memory \"flash\" ;", ConfError::NotAStatement, 1},
      {"= 3;", ConfError::NotAStatement, 1},
      {"part id = \"a\";\n desc = \"A\" \x81; ;", ConfError::BadCharacter, 2},
      {std::string("part id = \"a\"; \0 ;", 18), ConfError::BadCharacter, 1},
  };
  for (const Case& c : cases) {
    const ConfReading r = ReadAvrdudeConf(c.text);
    EXPECT_FALSE(r.conf) << c.text;
    EXPECT_EQ(r.problem.error, c.error) << c.text;
    EXPECT_EQ(r.problem.line, c.line) << c.text;
  }
}

TEST(AvrdudeConfTest, ACutOrDamagedFileIsAnErrorNotAGuess) {
  const std::string text = Fixture();
  // Cut inside the t2313a entry, and inside a memory block of m8.
  for (const char* cut_after : {"id                     = \"t2313a\";", "memory \"flash\"\n"}) {
    const std::size_t at = text.find(cut_after);
    ASSERT_NE(at, std::string::npos) << cut_after;
    const ConfReading r = ReadAvrdudeConf(text.substr(0, at + std::string(cut_after).size()));
    EXPECT_FALSE(r.conf) << cut_after;
    EXPECT_EQ(r.problem.error, ConfError::UnexpectedEnd) << cut_after;
  }
  // Any byte from 0 to 255, as an unreadable or binary file would give.
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  EXPECT_FALSE(ReadAvrdudeConf(bytes).conf);
}

// Whole files of real avrdudes: the 7.3 that ships (as built for Linux by
// scripts/avrdude-win.sh) and Debian's 7.1 when it is installed here; 7.1 has
// 321 parts, m328p and lgt8f328p share 1E 95 0F.
class WholeConfTest : public testing::TestWithParam<const char*> {};

TEST_P(WholeConfTest, ReadsTheWholeFile) {
  const std::string text = ReadFile(GetParam());
  if (text.empty()) GTEST_SKIP() << "no " << GetParam() << " here";
  const ConfReading r = ReadAvrdudeConf(text);
  ASSERT_TRUE(r.conf) << "error " << static_cast<int>(r.problem.error) << " at line " << r.problem.line;
  EXPECT_GT(r.conf->Parts().size(), 200u);
  ASSERT_NE(r.conf->FindPart("m8"), nullptr);
  EXPECT_EQ(r.conf->FindPart("m8")->signature, (DeviceSignature{0x1E, 0x93, 0x07}));
  EXPECT_EQ(r.conf->FindPart("m8")->eepromSize, 512u);
  EXPECT_EQ(r.conf->FindPart("t2313a")->eepromSize, 128u);
  EXPECT_EQ(r.conf->FindPart("m2560")->eepromSize, 4096u);
  EXPECT_EQ(r.conf->FindPart("t4")->eepromSize, std::nullopt);
  // The memories' names, inherited ones too: what a fuse read asks for when the fuse table lacks a part.
  using Names = std::vector<std::string>;
  // 7.3 adds "io" and "sram" after them.
  const Names& m8 = r.conf->FindPart("m8")->memories;
  ASSERT_GE(m8.size(), 7u);
  EXPECT_EQ(Names(m8.begin(), m8.begin() + 7),
            (Names{"eeprom", "flash", "lfuse", "hfuse", "lock", "signature", "calibration"}));
  const Names& t4 = r.conf->FindPart("t4")->memories;
  EXPECT_NE(std::find(t4.begin(), t4.end(), "fuse"), t4.end());
  EXPECT_NE(std::find(t4.begin(), t4.end(), "lockbits"), t4.end());
  const std::vector<std::string> t2313 = Ids(r.conf->PartsWithSignature(kT2313));
  EXPECT_EQ(t2313, (std::vector<std::string>{"t2313", "t2313a"}));
  const std::vector<std::string> m328p = Ids(r.conf->PartsWithSignature(kM328p));
  EXPECT_GE(m328p.size(), 2u);
  EXPECT_EQ(m328p.front(), "m328p");
}

INSTANTIATE_TEST_SUITE_P(AvrdudeConfTest, WholeConfTest, testing::Values(BURNLARK_AVRDUDE73_CONF, "/etc/avrdude.conf"));

}  // namespace
