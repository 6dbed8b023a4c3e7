// config.ini beside the program: what a start reads, what an ending writes.
#include <algorithm>

#include "burnlark_fixture.h"
#include "ending_ways.h"

namespace {

using SettingsTest = BurnlarkTest;

std::string SelectedType(const driver::Burnlark& app) {
  const int selected = app.ComboSelection(IDC_MCU_TYPE);
  return selected < 0 ? "<none>" : app.ComboEntries(IDC_MCU_TYPE)[selected];
}

// Joins the key names of one section in file order, so a missing key, an extra one or a changed
// order all fail a comparison. A key with an empty value still counts: "SrcFilename=x" and
// "SrcEEPROMFilename=" give "SrcFilename,SrcEEPROMFilename".
std::string KeysOf(const std::string& ini, const char* section) {
  char buffer[4096] = {};
  const DWORD n = GetPrivateProfileSectionA(section, buffer, sizeof buffer, ini.c_str());
  std::string keys;
  // The section arrives as "key=value" strings, each ended by a zero, with one more zero after the
  // last. An empty string therefore marks the end.
  for (DWORD pos = 0; pos < n && buffer[pos];) {
    const std::string line(buffer + pos);
    keys += (keys.empty() ? "" : ",") + line.substr(0, line.find('='));
    // The added one steps over the zero that ends this string.
    pos += static_cast<DWORD>(line.size()) + 1;
  }
  return keys;
}

class RememberTest : public BurnlarkTest, public testing::WithParamInterface<EndingWay> {};

// Runs once for each way of ending the program. The first instance must have exited before the
// file is looked at, and the second then has only that file to take its values from.
TEST_P(RememberTest, ARestartShowsWhatTheEndingWrote) {
  Launch();
  app_.SetText(IDC_FLASH_FILE, "C:\\固件\\x.hex");
  app_.SetText(IDC_EEPROM_FILE, "");
  // With no MCUTypeString the list is the default one, sorted as 2313, m8, so entry 0 is 2313.
  // That differs from the default selection m8, so a type that was not saved would show.
  app_.ChooseComboEntry(IDC_MCU_TYPE, 0);
  GetParam().end(app_);
  ASSERT_TRUE(app_.WaitForExit(15000));

  EXPECT_EQ(KeysOf(Path("config.ini"), "LastPath"), "SrcFilename,SrcEEPROMFilename");
  EXPECT_EQ(KeysOf(Path("config.ini"), "MCUType"), "LastMCUType");

  Launch();
  EXPECT_EQ(app_.Text(IDC_FLASH_FILE), "C:\\固件\\x.hex");
  EXPECT_EQ(app_.Text(IDC_EEPROM_FILE), "") << "a cleared name comes back empty, not as the default";
  EXPECT_EQ(SelectedType(app_), "2313");
}

INSTANTIATE_TEST_SUITE_P(Ways, RememberTest, testing::ValuesIn(kEndingWays), EndingWayName);

struct ListCase {
  const char* name;
  std::string config;
  std::vector<std::string> entries;  // in the list's sorted order
  std::string selected;
};

class McuListTest : public BurnlarkTest, public testing::WithParamInterface<ListCase> {};

// The config is written before the launch because the list and its selection are checked as the
// program first shows them, with no input from the test.
TEST_P(McuListTest, ListComesFromTheUsersValueAndSelectsTheExactEntry) {
  WriteConfig(GetParam().config);
  Launch();
  EXPECT_EQ(app_.ComboEntries(IDC_MCU_TYPE), GetParam().entries);
  EXPECT_EQ(SelectedType(app_), GetParam().selected);
}

// More than a hundred entries.
std::vector<std::string> ManyTypes() {
  std::vector<std::string> types;
  // Odd numbers give letters and even ones digits: 0 gives "0", 1 gives "b", 25 gives "z". The
  // entries repeat, as 51 gives "z" again, so the list must also keep duplicates.
  for (int i = 0; i < 120; ++i) types.push_back(std::string(1, static_cast<char>(i % 2 ? 'a' + i % 26 : '0' + i % 10)));
  return types;
}

// Takes its argument by value, so the caller's order stays. Plain byte order puts digits before
// letters, and the combo box is expected to show the same.
std::vector<std::string> Sorted(std::vector<std::string> types) {
  std::sort(types.begin(), types.end());
  return types;
}

// The comma depends on the text so far and not on the position, so the first entry must not be
// empty.
std::string Joined(const std::vector<std::string>& types) {
  std::string value;
  for (const std::string& type : types) value += (value.empty() ? "" : ",") + type;
  return value;
}

// The remembered type must equal a whole entry, though not in case: "M8 -b 32" picks "m8 -B 32",
// while m32 does not pick m328p. Without MCUTypeString the default list stands even if the
// remembered type is not in it. Entries are split at commas and nothing is trimmed or dropped:
// "m8, m16" keeps the blank in " m16", which sorts before "m8", and ",m8," gives two empty
// entries.
INSTANTIATE_TEST_SUITE_P(
    Values, McuListTest,
    testing::Values(
        ListCase{"Defaults", "", {"2313", "m8"}, "m8"},
        // The remembered entry itself, never a longer one that starts like it.
        ListCase{"NotTheFirstThatStartsAlike",
                 "[MCUType]\r\nMCUTypeString=m8,m8515\r\nLastMCUType=m8\r\n",
                 {"m8", "m8515"},
                 "m8"},
        ListCase{"NotTheSlowClockEntry",
                 "[MCUType]\r\nMCUTypeString=m8,m8 -B 32\r\nLastMCUType=m8\r\n",
                 {"m8", "m8 -B 32"},
                 "m8"},
        ListCase{"TheSlowClockEntry",
                 "[MCUType]\r\nMCUTypeString=m8 -B 32,m8\r\nLastMCUType=M8 -b 32\r\n",
                 {"m8", "m8 -B 32"},
                 "m8 -B 32"},
        ListCase{"M16NotM168", "[MCUType]\r\nMCUTypeString=m168,m16\r\nLastMCUType=m16\r\n", {"m16", "m168"}, "m16"},
        ListCase{
            "OnlyALongerOne", "[MCUType]\r\nMCUTypeString=m328p,m8\r\nLastMCUType=m32\r\n", {"m328p", "m8"}, "<none>"},
        ListCase{"NoMatch", "[MCUType]\r\nLastMCUType=m1284\r\n", {"2313", "m8"}, "<none>"},
        ListCase{"BlankAfterComma", "[MCUType]\r\nMCUTypeString=m8, m16\r\nLastMCUType=m8\r\n", {" m16", "m8"}, "m8"},
        ListCase{"EmptyEntries", "[MCUType]\r\nMCUTypeString=,m8,\r\nLastMCUType=m8\r\n", {"", "", "m8"}, "m8"},
        ListCase{"MoreThanAHundred", "[MCUType]\r\nMCUTypeString=" + Joined(ManyTypes()) + "\r\nLastMCUType=z\r\n",
                 Sorted(ManyTypes()), "z"}),
    [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// Nothing is selected, so the type is empty and the blanks on either side of it meet. Clearing the
// EEPROM name takes its -U part out of the command, but the blank before the line end stays.
TEST_F(SettingsTest, UnmatchedTypeGivesTwoBlanksAfterP) {
  WriteConfig("[MCUType]\r\nLastMCUType=m1284\r\n");
  Launch();
  app_.SetText(IDC_EEPROM_FILE, "");
  EXPECT_EQ(app_.Text(IDC_OUTPUT), "avrdude -p  -c usbasp -U flash:w:你的程序.hex:a \r\n");
}

TEST_F(SettingsTest, APickedEntryComesBackAfterARestart) {
  WriteConfig("[MCUType]\r\nMCUTypeString=m8 -B 32,m16,m8,m168\r\n");
  Launch();
  const std::vector<std::string> entries = app_.ComboEntries(IDC_MCU_TYPE);
  // "m8" and "m8 -B 32" are both picked because one begins like the other; a match by prefix could
  // bring back the wrong one.
  for (const char* pick : {"m8", "m16", "m8 -B 32"}) {
    const int index = static_cast<int>(std::find(entries.begin(), entries.end(), pick) - entries.begin());
    app_.ChooseComboEntry(IDC_MCU_TYPE, index);
    app_.Click(IDCANCEL);
    // The exit must come before the next launch, since the pick is saved as the program ends.
    ASSERT_TRUE(app_.WaitForExit(15000));
    Launch();
    EXPECT_EQ(SelectedType(app_), pick);
  }
}

// Values past the 259 bytes a fixed buffer would hold: a cut list could turn
// m328p into m32, another valid chip, and a cut path could split a character.
TEST_F(SettingsTest, LongValuesArriveWhole) {
  // Adding four bytes at a time ends at 256, and cutting to 255 drops the last comma. Then
  // ",m328p" puts its comma at offset 255 and "m32" at 256 to 258, the last three of the first 259
  // bytes.
  std::string list;
  while (list.size() < 255) list += "t13,";
  list = list.substr(0, 255) + ",m328p";  // the old cut fell after "m32"
  ASSERT_EQ(list.substr(0, 259).substr(256), "m32");
  // Three bytes of "D:\", 254 of "a" and one backslash make 258, so the two bytes of "程" lie at
  // offsets 258 and 259, one on each side of a cut after 259 bytes.
  const std::string path = "D:\\" + std::string(254, 'a') + "\\程序\\" + std::string(30, 'b') + ".hex";
  ASSERT_EQ(path.substr(258, 2), "程") << "a character stands across the old cut";
  WriteConfig("[LastPath]\r\nSrcFilename=" + path + "\r\n[MCUType]\r\nMCUTypeString=" + list +
              "\r\nLastMCUType=m328p\r\n");
  Launch();
  EXPECT_EQ(app_.Text(IDC_FLASH_FILE), path);
  EXPECT_EQ(SelectedType(app_), "m328p");
  app_.SetText(IDC_EEPROM_FILE, "");
  EXPECT_EQ(app_.Text(IDC_OUTPUT), "avrdude -p m328p -c usbasp -U flash:w:" + path + ":a \r\n");
  app_.Click(IDCANCEL);
  ASSERT_TRUE(app_.WaitForExit(15000));
  // The line end is part of the search, so a path with its tail missing does not match.
  EXPECT_NE(Config().find("SrcFilename=" + path + "\r\n"), std::string::npos) << "the path was saved cut";
}

// An editor may save config.ini as "Unicode" or as "UTF-8 with BOM".
struct MarkedForm {
  const char* name;
  // Encodes both the file the program reads and the text it is expected to write, so the mark and
  // the encoding are compared along with the content.
  std::string (*encode)(const std::wstring& text);
};

// Writes little-endian units, low byte first: ";" becomes 3B 00. The braces build the string from
// two characters, so a zero high byte is kept and does not end it.
std::string Utf16WithMark(const std::wstring& text) {
  std::string bytes = "\xFF\xFE";
  for (const wchar_t unit : text) bytes += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  return bytes;
}

// The first call only measures and the second fills the string. The length is passed explicitly,
// so no closing zero is counted or written.
std::string Utf8WithMark(const std::wstring& text) {
  std::string bytes(
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                      static_cast<int>(bytes.size()), nullptr, nullptr);
  return "\xEF\xBB\xBF" + bytes;
}

class MarkedConfigTest : public BurnlarkTest, public testing::WithParamInterface<MarkedForm> {};

TEST_P(MarkedConfigTest, IsReadAndWrittenBackInItsForm) {
  const std::string before =
      "; 我的设置\r\n[LastPath]\r\nSrcFilename=D:\\固件\\旧.hex\r\n[MCUType]\r\nLastMCUType=2313\r\n";
  WriteConfig(GetParam().encode(driver::Widen(before)));
  Launch();
  EXPECT_EQ(app_.Text(IDC_FLASH_FILE), "D:\\固件\\旧.hex");
  EXPECT_EQ(SelectedType(app_), "2313");
  app_.SetText(IDC_FLASH_FILE, "D:\\固件\\新.hex");
  app_.Click(IDCANCEL);
  ASSERT_TRUE(app_.WaitForExit(15000));
  // The whole file is compared: the comment line survives, only the changed name differs, and the
  // EEPROM key that the file lacked is added at the end of its section with its default.
  EXPECT_EQ(Config(),
            GetParam().encode(driver::Widen(
                "; 我的设置\r\n[LastPath]\r\nSrcFilename=D:\\固件\\新.hex\r\nSrcEEPROMFilename=你的EEPROM.hex\r\n"
                "[MCUType]\r\nLastMCUType=2313\r\n")));
  EXPECT_FALSE(driver::FileExists(Path("config.ini.new"))) << "the new text took the old file's place";
}

INSTANTIATE_TEST_SUITE_P(Forms, MarkedConfigTest,
                         testing::Values(MarkedForm{"Utf16", Utf16WithMark}, MarkedForm{"Utf8", Utf8WithMark}),
                         [](const testing::TestParamInfo<MarkedForm>& info) { return info.param.name; });

TEST_F(SettingsTest, UnwritableSettingsFileLeavesTheProgramWorkingAndTheFileUnchanged) {
  const std::string config = "[LastPath]\r\nSrcFilename=old.hex\r\n[MCUType]\r\nLastMCUType=2313\r\n";
  WriteConfig(config);
  // Read-only, and held open without sharing as an editor or a sync tool may
  // hold it: Wine lets root write a read-only file, but not a locked one.
  ASSERT_TRUE(SetFileAttributesA(Path("config.ini").c_str(), FILE_ATTRIBUTE_READONLY));
  // Share mode 0 refuses every other open, reading included. That is why the output below shows m8
  // and the default EEPROM name and not the file's 2313.
  HANDLE lock = CreateFileA(Path("config.ini").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  Launch();
  app_.SetText(IDC_FLASH_FILE, "new.hex");
  EXPECT_EQ(app_.Text(IDC_OUTPUT), "avrdude -p m8 -c usbasp -U flash:w:new.hex:a -U eeprom:w:你的EEPROM.hex:a\r\n")
      << "a file that cannot be read gives the defaults";
  app_.Click(IDCANCEL);
  // Starts at 1 so that an exit code that was never filled in cannot pass for success.
  DWORD code = 1;
  EXPECT_TRUE(app_.WaitForExit(15000, &code));
  EXPECT_EQ(code, 0u);
  // The handle has to go first, as Config() could not open the file while it is held unshared.
  CloseHandle(lock);
  SetFileAttributesA(Path("config.ini").c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(Config(), config);
}

// config.ini is written whole beside itself and then takes the old one's
// place. A file another program holds without sharing its writing (as an
// antivirus or Excel may), or one made read-only, stays as it was, whole,
// and keeps its attributes; no half-written file is left beside it.
TEST_F(SettingsTest, ASettingsFileThatCannotBeReplacedStaysWholeAndAlone) {
  const struct {
    const char* what;
    DWORD attributes;
    bool held;
  } cases[] = {
      {"held for reading only", FILE_ATTRIBUTE_NORMAL, true},
      {"read-only", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, false},
  };
  const std::string config = "; mine\r\n[LastPath]\r\nSrcFilename=old.hex\r\n[MCUType]\r\nLastMCUType=2313\r\n";
  for (const auto& c : cases) {
    WriteConfig(config);
    ASSERT_TRUE(SetFileAttributesA(Path("config.ini").c_str(), c.attributes));
    // FILE_SHARE_READ lets the program read old.hex but not write, delete or replace the file. A
    // case without a hold gets nullptr, which differs from INVALID_HANDLE_VALUE, so the check
    // below fails only when an open failed.
    HANDLE hold = c.held ? CreateFileA(Path("config.ini").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr)
                         : nullptr;
    ASSERT_NE(hold, INVALID_HANDLE_VALUE) << c.what;
    Launch();
    EXPECT_EQ(app_.Text(IDC_FLASH_FILE), "old.hex") << c.what;
    app_.SetText(IDC_FLASH_FILE, "new.hex");
    app_.Click(IDCANCEL);
    DWORD code = 1;
    EXPECT_TRUE(app_.WaitForExit(15000, &code)) << c.what;
    EXPECT_EQ(code, 0u) << c.what;
    if (hold) CloseHandle(hold);
    // What the user set (read-only, hidden) stays; Wine adds ARCHIVE to a file written at all.
    constexpr DWORD kUsers = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    EXPECT_EQ(GetFileAttributesA(Path("config.ini").c_str()) & kUsers, c.attributes & kUsers) << c.what;
    // Read-only and hidden must be cleared after the attributes were checked, so that the file can
    // be written again or removed.
    SetFileAttributesA(Path("config.ini").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Config(), config) << c.what;
    EXPECT_FALSE(driver::FileExists(Path("config.ini.new"))) << c.what;
  }
}

}  // namespace
