/*
 * Checks how the text values of the production section become settings and how settings become
 * text again. Read() stands in for the INI file with a map, so a test states just the keys it
 * cares about. Besides the settings, a read can return three separate errors: serialError and
 * fuseError depend on whether serials, fuses or the lock are switched on, while bookError does
 * not. The last test closes the circle by writing settings out, reading them back and comparing
 * the two with SameSettings.
 */
#include "production/production_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

using production::ProductionSettings;
using production::ProductionSettingsRead;
using production::SettingFault;

using Section = std::map<std::string, std::string>;

// As GetPrivateProfileString gives them: a missing key is "".
ProductionSettingsRead Read(const Section& section) {
  return production::ReadProductionSettings([&section](const char* key) {
    const auto found = section.find(key);
    // A key that is absent and a key set to nothing look the same to the reader, so both count as
    // Missing where a value is required.
    return found == section.end() ? std::string() : found->second;
  });
}

// A new setting has to be added here by hand, or the round trip will not notice its loss. The
// parsed fuses are compared by count only; their text and part are compared in full.
bool SameSettings(const ProductionSettings& a, const ProductionSettings& b) {
  return a.enabled == b.enabled && a.sound == b.sound && a.autoNext == b.autoNext &&
         a.serialEnabled == b.serialEnabled && a.serialAddress == b.serialAddress && a.serialFormat == b.serialFormat &&
         a.serial == b.serial && a.succeeded == b.succeeded && a.failed == b.failed && a.writeFuses == b.writeFuses &&
         a.fusesText == b.fusesText && a.fusesPart == b.fusesPart && a.fuses.size() == b.fuses.size() &&
         a.lockAfter == b.lockAfter && a.lockValueText == b.lockValueText && a.lockValue == b.lockValue;
}

TEST(ProductionSettingsTest, NothingSetIsEverythingOff) {
  const auto read = Read({});
  // The comparison alone would still pass if a default changed, since both sides would change with
  // it; the checks below pin the defaults that matter. No serialError arises although address and
  // format are missing, because serials are off.
  EXPECT_TRUE(SameSettings(read.settings, ProductionSettings{}));
  EXPECT_FALSE(read.settings.enabled);
  EXPECT_FALSE(read.settings.sound);
  EXPECT_FALSE(read.settings.autoNext);
  EXPECT_FALSE(read.settings.serialEnabled);
  EXPECT_EQ(read.settings.serial.step, 1u);
  EXPECT_FALSE(read.settings.serial.inFlight);
  EXPECT_FALSE(read.serialError);
}

// The guide's example, comments and all, as the system's INI reader hands the values on.
TEST(ProductionSettingsTest, ReadsTheGuidesExample) {
  // A value ends at its first semicolon and loses the blanks around it. SerialInFlight therefore
  // reads as empty, which means no mark, though its text is not empty.
  const auto read = Read({
      {"Enabled", "1          ; production mode (0 or missing: off)"},
      {"Sound", "1            ; a sound for each result"},
      {"SerialEnabled", "1    ; write a serial number into EEPROM"},
      {"SerialAddress", "0x10 ; EEPROM address, hex with 0x or decimal"},
      {"SerialFormat", "LE2   ; LE1..LE4 / BE1..BE4: binary, low or high byte first"},
      {"SerialNext", "1000    ; the next serial to write"},
      {"SerialStep", "1"},
      {"SerialInFlight", "    ; written by Burnlark: a serial whose run has not ended"},
      {"Succeeded", "37        ; the counts"},
      {"Failed", "2"},
      {"Auto", "1"},
  });
  EXPECT_FALSE(read.serialError);
  const ProductionSettings& s = read.settings;
  EXPECT_TRUE(s.enabled);
  EXPECT_TRUE(s.sound);
  EXPECT_TRUE(s.autoNext);
  EXPECT_TRUE(s.serialEnabled);
  EXPECT_EQ(s.serialAddress, 0x10u);
  EXPECT_EQ(s.serialFormat, (production::SerialFormat{production::SerialEncoding::LowByteFirst, 2}));
  EXPECT_EQ(s.serial.next, 1000u);
  EXPECT_EQ(s.serial.step, 1u);
  EXPECT_FALSE(s.serial.inFlight);
  EXPECT_EQ(s.succeeded, 37u);
  EXPECT_EQ(s.failed, 2u);
}

TEST(ProductionSettingsTest, OnlyOneSwitchesAFlagOn) {
  struct Case {
    const char* value;
    bool on;
  };
  // Only a lone 1 counts, after the comment and outer blanks are gone: 1;on is on, while 01 and 1
  // 1 are off. Anything else is off without an error.
  const Case cases[] = {{"1", true},     {" 1 ", true}, {"1;on", true}, {"0", false},
                        {"", false},     {"2", false},  {"01", false},  {"yes", false},
                        {"true", false}, {"-1", false}, {"1 1", false}, {"\xD2\xBB", false}};
  for (const char* key : {"Enabled", "Sound", "Auto", "SerialEnabled"}) {
    for (const Case& c : cases) {
      const auto s = Read({{key, c.value}}).settings;
      // The last arm stands for SerialEnabled. That flag is read as on even here, where the
      // missing address and format make serials unusable.
      const bool on = !std::strcmp(key, "Enabled") ? s.enabled
                      : !std::strcmp(key, "Sound") ? s.sound
                      : !std::strcmp(key, "Auto")  ? s.autoNext
                                                   : s.serialEnabled;
      EXPECT_EQ(on, c.on) << key << "=" << c.value;
    }
  }
}

TEST(ProductionSettingsTest, ReadsAddressesInHexOrDecimal) {
  struct Case {
    const char* value;
    std::uint32_t address;  // 0 with an error when malformed
    bool malformed;
  };
  // The highest address is 0xFFFF, so 65535 passes and 65536 is refused, in either notation. A
  // malformed address leaves 0, which is also a valid address, so the error has to be checked and
  // not the number.
  const Case cases[] = {{"0x10", 0x10, false},     {"0X1f", 0x1F, false},    {"16", 16, false},    {"0", 0, false},
                        {"0xFFFF", 0xFFFF, false}, {"65535", 0xFFFF, false}, {"0x10000", 0, true}, {"65536", 0, true},
                        {"-1", 0, true},           {"0x", 0, true},          {"10h", 0, true},     {"0x1 0", 0, true}};
  for (const Case& c : cases) {
    // The other required serial keys are valid, so an error can come only from the address.
    const auto read =
        Read({{"SerialEnabled", "1"}, {"SerialAddress", c.value}, {"SerialFormat", "LE2"}, {"SerialNext", "1"}});
    EXPECT_EQ(read.settings.serialAddress, c.address) << c.value;
    EXPECT_EQ(read.serialError.has_value(), c.malformed) << c.value;
  }
}

TEST(ProductionSettingsTest, ABadSerialKeyStopsSerialsAndIsNamed) {
  const Section good = {{"SerialEnabled", "1"}, {"SerialAddress", "0x10"}, {"SerialFormat", "BE4"},
                        {"SerialNext", "1000"}, {"SerialStep", "2"},       {"SerialInFlight", ""}};
  ASSERT_FALSE(Read(good).serialError);
  struct Case {
    const char* key;
    const char* value;
    SettingFault fault;
  };
  // Missing means nothing is left once the comment is cut, as with "; no address"; text that
  // cannot be used is Malformed. The twenty nines exceed 64 bits and must be refused, not wrapped
  // round. A step of 0 would give each chip the same serial. A blank step or mark is not listed,
  // since both keys are optional.
  const Case cases[] = {
      {"SerialAddress", "", SettingFault::Missing},
      {"SerialAddress", "; no address", SettingFault::Missing},
      {"SerialAddress", "0x1G", SettingFault::Malformed},
      {"SerialAddress", "70000", SettingFault::Malformed},
      {"SerialFormat", "", SettingFault::Missing},
      {"SerialFormat", "LE5", SettingFault::Malformed},
      {"SerialFormat", "HEX2", SettingFault::Malformed},
      {"SerialNext", "", SettingFault::Missing},
      {"SerialNext", "1,000", SettingFault::Malformed},
      {"SerialNext", "-5", SettingFault::Malformed},
      {"SerialNext", "99999999999999999999", SettingFault::Malformed},
      {"SerialStep", "0", SettingFault::Malformed},
      {"SerialStep", "one", SettingFault::Malformed},
      {"SerialInFlight", "abc", SettingFault::Malformed},
      {"SerialInFlight", "1000.0", SettingFault::Malformed},
  };
  for (const Case& c : cases) {
    Section section = good;
    section[c.key] = c.value;
    const auto read = Read(section);
    ASSERT_TRUE(read.serialError) << c.key << "=" << c.value;
    EXPECT_STREQ(read.serialError->key, c.key);
    EXPECT_EQ(read.serialError->fault, c.fault) << c.key << "=" << c.value;
    // The error carries the raw text, comment included: "; no address" comes back whole although
    // it was read as empty.
    EXPECT_EQ(read.serialError->value, c.value);

    // The book's own keys are written back after a run or at start-up: one
    // that cannot be read stops that, serials on or off (full-width digits,
    // "1,200" must not come back as 0).
    const bool bookKey = std::string(c.key) == "SerialNext" || std::string(c.key) == "SerialStep" ||
                         std::string(c.key) == "SerialInFlight";
    EXPECT_EQ(read.bookError.has_value(), bookKey) << c.key << "=" << c.value;

    // The same value with serials off is no error, only the default.
    section["SerialEnabled"] = "0";
    const auto off = Read(section);
    EXPECT_FALSE(off.serialError) << c.key << "=" << c.value;
    // Switching serials off clears serialError but leaves bookError as it was: SerialNext=1,000
    // still sets it, and SerialFormat=LE5 sets neither.
    EXPECT_EQ(off.bookError.has_value(), bookKey) << c.key << "=" << c.value;
  }
  EXPECT_FALSE(Read(good).bookError);

  // The first bad key in the guide's order is the one named.
  Section twoBad = good;
  twoBad["SerialNext"] = "x";
  twoBad["SerialFormat"] = "y";
  // Values are looked up by key, so the order in which they were assigned above plays no part; the
  // format is checked before the next serial.
  EXPECT_STREQ(Read(twoBad).serialError->key, "SerialFormat");
}

TEST(ProductionSettingsTest, OptionalSerialKeysAndBadCountsFallBack) {
  // With serials on, just the address, format and next serial are required. An unreadable count
  // becomes 0 and stops nothing, unlike an unreadable book key.
  const auto read = Read({{"SerialEnabled", "1"},
                          {"SerialAddress", "0"},
                          {"SerialFormat", "DEC6"},
                          {"SerialNext", "42"},
                          {"Succeeded", "lots"},
                          {"Failed", "-3"}});
  EXPECT_FALSE(read.serialError);
  EXPECT_EQ(read.settings.serial.step, 1u);
  EXPECT_FALSE(read.settings.serial.inFlight);
  EXPECT_EQ(read.settings.succeeded, 0u);
  EXPECT_EQ(read.settings.failed, 0u);

  // The mark is read even with serials off, so a serial left in flight is not forgotten.
  const auto marked = Read({{"SerialInFlight", "1001"}});
  EXPECT_EQ(marked.settings.serial.inFlight, 1001u);
}

// Fuses and the lock: an unusable value stops a run only when it is to be written,
// and is kept as written, so that saving the dialog does not lose it.
TEST(ProductionSettingsTest, FuseKeysStopARunOnlyWhenTheyAreToBeWritten) {
  // The part before the list is optional at this stage: with or without "m8:" the two fuses are
  // read. A part with no list behind it is an error.
  const struct {
    Section section;
    const char* errorKey;  // nullptr: none
    std::size_t fuses;
    int lock;
  } cases[] = {
      {{}, nullptr, 0, 0xFC},
      {{{"WriteFuses", "1"}}, "Fuses", 0, 0xFC},
      {{{"WriteFuses", "1"}, {"Fuses", "lfuse:0xE4 hfuse:0xD9 ; stored"}}, nullptr, 2, 0xFC},
      {{{"WriteFuses", "1"}, {"Fuses", "m8: lfuse:0xE4 hfuse:0xD9 ; stored"}}, nullptr, 2, 0xFC},
      {{{"WriteFuses", "1"}, {"Fuses", "m8:"}}, "Fuses", 0, 0xFC},
      {{{"WriteFuses", "1"}, {"Fuses", "lfuse=0xE4"}}, "Fuses", 0, 0xFC},
      {{{"WriteFuses", "0"}, {"Fuses", "lfuse=0xE4"}}, nullptr, 0, 0xFC},
      {{{"LockAfter", "1"}, {"LockValue", "0xC0"}}, nullptr, 0, 0xC0},
      {{{"LockAfter", "1"}, {"LockValue", "locked"}}, "LockValue", 0, 0xFC},
      {{{"LockAfter", "0"}, {"LockValue", "locked"}}, nullptr, 0, 0xFC},
  };
  for (const auto& c : cases) {
    const auto read = Read(c.section);
    if (c.errorKey) {
      ASSERT_TRUE(read.fuseError);
      EXPECT_STREQ(read.fuseError->key, c.errorKey);
    } else {
      // The key is streamed only when the check fails, which is when fuseError holds a value to
      // read.
      EXPECT_FALSE(read.fuseError) << read.fuseError->key;
    }
    EXPECT_EQ(read.settings.fuses.size(), c.fuses);
    // An unusable lock text leaves 0xFC whether or not LockAfter is set, so fuseError, not this
    // number, tells that the value was bad.
    EXPECT_EQ(read.settings.lockValue, c.lock);
    EXPECT_FALSE(read.serialError);
  }
  Section malformed = {{"Fuses", "lfuse=0xE4"}, {"LockValue", "locked"}};
  Section saved;
  // Here the parsed fuse list is empty and the lock value is 0xFC. The writer has to use the kept
  // texts; building from the parsed values would replace what the user typed.
  for (const auto& v : production::ProductionSettingValues(Read(malformed).settings)) saved[v.key] = v.value;
  EXPECT_EQ(saved["Fuses"], "lfuse=0xE4");
  EXPECT_EQ(saved["LockValue"], "locked");
}

TEST(ProductionSettingsTest, WrittenValuesReadBackTheSame) {
  ProductionSettings s;
  s.enabled = true;
  s.autoNext = true;
  s.serialEnabled = true;
  s.serialAddress = 0xFFFE;
  s.serialFormat = {production::SerialEncoding::Decimal, 10};
  // The next serial is the mark plus the step, 9999999996 + 3. It is the largest number that fits
  // the ten digits of DEC10, and it needs more than 32 bits.
  s.serial = {9999999999, 3, 9999999996};
  s.succeeded = 12345;
  s.failed = 7;
  s.writeFuses = true;
  s.fusesText = "m8: lfuse:0xE4 hfuse:0xD9";
  s.fusesPart = "m8";
  s.fuses = {{"lfuse", 0xE4}, {"hfuse", 0xD9}};
  s.lockAfter = true;
  s.lockValueText = "0xC0";
  s.lockValue = 0xC0;
  Section section;
  for (const auto& v : production::ProductionSettingValues(s)) section[v.key] = v.value;
  // The map merges repeated keys, so this counts fifteen different ones. A new setting raises the
  // number.
  EXPECT_EQ(section.size(), 15u);
  EXPECT_EQ(section["Fuses"], "m8: lfuse:0xE4 hfuse:0xD9");
  // Addresses are written in hex whichever way they were read, so a 16 typed by hand comes back as
  // 0x10.
  EXPECT_EQ(section["SerialAddress"], "0xFFFE");
  EXPECT_EQ(section["SerialFormat"], "DEC10");
  EXPECT_EQ(section["SerialInFlight"], "9999999996");
  EXPECT_EQ(section["Sound"], "0");
  const auto read = Read(section);
  EXPECT_FALSE(read.serialError);
  EXPECT_FALSE(read.fuseError);
  EXPECT_TRUE(SameSettings(read.settings, s));

  // A cleared mark is written as an empty value, which reads as no mark.
  const auto book = production::SerialBookValues({1000, 1, std::nullopt});
  ASSERT_EQ(book.size(), 3u);
  EXPECT_STREQ(book[2].key, "SerialInFlight");
  // The key is still written, with nothing in it; if it were left out, an old mark in the file
  // would stay.
  EXPECT_EQ(book[2].value, "");
  EXPECT_EQ(production::SerialAddressText(0x10), "0x10");
}

}  // namespace
