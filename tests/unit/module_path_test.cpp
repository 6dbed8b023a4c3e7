#include "settings/settings_path.h"
#include "base/module_path.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsPathTest, CutsAtTheLastRealBackslash) {
  struct Case {
    std::string module, ini;
  };
  const std::string trail5C = "\x81\x5C";  // a double-byte folder name ending in 0x5C
  const Case cases[] = {
      {"C:\\Tools\\Burnlark.exe", "C:\\Tools\\config.ini"},
      {"C:\\Burnlark.exe", "C:\\config.ini"},
      {"C:\\" + trail5C + "\\Burnlark.exe", "C:\\" + trail5C + "\\config.ini"},
      {"C:\\" + trail5C + trail5C + "Burnlark.exe", "C:\\config.ini"},
      {"\\\\server\\share\\\xD6\xD0\xCE\xC4\\b.exe", "\\\\server\\share\\\xD6\xD0\xCE\xC4\\config.ini"},
      {"Burnlark.exe", ".\\config.ini"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settings::SettingsPathForModule(c.module, mbcs::IsLeadByteCp936), c.ini) << c.module;
  }
}

// One running window per config.ini: the same file in another case is the same
// file on Windows; another folder is another line.
TEST(SettingsPathTest, OneInstanceKeyPerFile) {
  const std::string key = settings::InstanceKey("C:\\Tools\\config.ini");
  EXPECT_EQ(key.size(), 16u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
  EXPECT_EQ(settings::InstanceKey("c:\\TOOLS\\Config.INI"), key);
  EXPECT_NE(settings::InstanceKey("C:\\Tools2\\config.ini"), key);
  EXPECT_NE(settings::InstanceKey("D:\\Tools\\config.ini"), key);
  EXPECT_NE(settings::InstanceKey("C:\\\xD6\xD0\\config.ini"), settings::InstanceKey("C:\\\xD6\xF0\\config.ini"));
}

TEST(FileTitleTest, DropsFolderAndLastExtension) {
  struct Case {
    std::string path, title;
  };
  const Case cases[] = {
      {"C:\\Tools\\Burnlark.exe", "Burnlark"}, {"C:\\a.b\\x.y.exe", "x.y"},  {"C:\\a.b\\noext", "noext"},
      {"C:\\\x81\x5C.exe", "\x81\x5C"},        {"C:\\\x81\x5C", "\x81\x5C"}, {"Burnlark.exe", "Burnlark"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mbcs::FileTitleOf(c.path, mbcs::IsLeadByteCp936), c.title) << c.path;
  }
}

}  // namespace
