/*
 * Checks that the names given to a run's copy folder and serial images can be read back to the
 * process id in them, and that near misses are refused. One test builds names and feeds them to
 * LeftoverOwner, the other feeds it handwritten ones. The flag passed along says whether the name
 * belongs to a folder, and a name of the right form but the wrong kind yields no owner.
 */
#include "programmer/run_leftovers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using programmer::LeftoverOwner;

TEST(RunLeftoversTest, EachNameIsFoundAgainWithItsProcess) {
  // The largest 32-bit id must survive the round trip too; one more, 4294967296, is refused in the
  // table below.
  for (const std::uint32_t id : {1u, 4242u, UINT32_MAX}) {
    EXPECT_EQ(LeftoverOwner(programmer::CopyFolderName(id), true), id);
    EXPECT_EQ(LeftoverOwner(programmer::SerialImageName(id), false), id);
    EXPECT_EQ(LeftoverOwner(programmer::SerialImageName(id, 3), false), id);
  }
  // The round trip alone would still pass if writer and reader changed together, so the exact
  // spelling is pinned here.
  EXPECT_EQ(programmer::SerialImageName(4242, 2), "burnlark-serial-4242-2.hex");
  EXPECT_EQ(programmer::CopyFolderName(4242), "Burnlark-4242");
  EXPECT_EQ(programmer::SerialImageName(4242), "burnlark-serial-4242.hex");
}

TEST(RunLeftoversTest, OnlyOurNamesAreTaken) {
  const struct {
    const char* name;
    bool isFolder;
    // Empty means the name is not ours. With two numbers the first is the owner: 17-2 gives 17.
    std::optional<std::uint32_t> owner;
  } cases[] = {
      {"BURNLARK-17", true, 17u},
      {"Burnlark-Serial-17.HEX", false, 17u},
      {"Burnlark-17", false, std::nullopt},  // a file of that name is not the copies' folder
      {"burnlark-serial-17.hex", true, std::nullopt},
      {"Burnlark-", true, std::nullopt},
      {"burnlark-serial-.hex", false, std::nullopt},
      {"Burnlark-017", true, std::nullopt},  // never written with a leading zero
      {"Burnlark-0", true, std::nullopt},
      {"Burnlark-4294967296", true, std::nullopt},  // past any process id
      {"Burnlark-17a", true, std::nullopt},
      {"Burnlark-+17", true, std::nullopt},
      {"burnlark-serial-17.hex.bak", false, std::nullopt},
      {"burnlark-serial-17", false, std::nullopt},
      {"Burnlark-1.0.0.1-win32.zip", false, std::nullopt},
      {"Burnlark-1.0.0.1-win32", true, std::nullopt},
      {"xBurnlark-17", true, std::nullopt},
      {"burnlark-serial-17-2.hex", false, 17u},  // a line's own image
      {"burnlark-serial-17-0.hex", false, std::nullopt},
      {"burnlark-serial-17-02.hex", false, std::nullopt},
      {"burnlark-serial-17-.hex", false, std::nullopt},
      {"burnlark-serial--2.hex", false, std::nullopt},
      {"burnlark-serial-17-2-3.hex", false, std::nullopt},
      {"Burnlark-17-2", true, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(LeftoverOwner(c.name, c.isFolder), c.owner) << c.name;
}

}  // namespace
