// The title bar shows the small icon at the window's scale. An icon that lacks
// that size is scaled down by Windows from a bigger one, and blurs.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

namespace {

std::uint16_t Word(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(AppIconTest, HoldsTheSmallIconAtEachCommonScaleAndTheBigOne) {
  std::ifstream in(BURNLARK_ICON, std::ios::binary);
  ASSERT_TRUE(in) << BURNLARK_ICON;
  const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(file.size(), 6u);
  const std::size_t count = Word(file, 4);
  ASSERT_GE(file.size(), 6 + 16 * count);
  std::set<int> sizes;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16 * i;
    EXPECT_EQ(file[entry], file[entry + 1]) << "image " << i << " is not square";
    EXPECT_EQ(Word(file, entry + 6), 32) << "image " << i << " is not 32 bits per pixel";
    sizes.insert(file[entry]);
  }
  // 16, 20 and 24 are the small icon at 100, 125 and 150 %; 32 at 200 % and the big one; 48 the big one scaled.
  for (int size : {16, 20, 24, 32, 48}) EXPECT_TRUE(sizes.count(size)) << size << " px is missing";
}

}  // namespace
