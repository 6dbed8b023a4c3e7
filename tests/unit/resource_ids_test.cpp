// The string table and the controls are numbered by hand in resource.h: two
// names with one number would show one text in the other's place.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace {

TEST(ResourceIdsTest, NoTwoStringsOrControlsShareANumber) {
  std::ifstream in(BURNLARK_RESOURCE_H);
  ASSERT_TRUE(in) << BURNLARK_RESOURCE_H;
  const std::regex define(R"(^#define\s+((IDS|IDC)_\w+)\s+(\d+)\s*$)");
  std::map<std::string, std::map<long, std::string>> taken;  // kind, number, name
  std::string line;
  int names = 0;
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, define)) continue;
    ++names;
    const auto [at, fresh] = taken[m[2]].emplace(std::stol(m[3]), m[1]);
    EXPECT_TRUE(fresh) << m[1] << " has the number of " << at->second;
  }
  EXPECT_GT(names, 100);
}

}  // namespace
