// Every spelling the fuse table has of an item that ends ISP programming: by
// the device data's own words (a value that disables the external reset or
// enables debugWIRE), and by the rules' (EndsIsp). The write plan's and
// production's tests each pin every one of them with a case of their own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "fuses/fuse_table.h"
#include "fuses/fuse_write.h"

inline std::set<std::string> IspEndingSpellingsInTable() {
  std::set<std::string> names;
  for (std::size_t p = 0; p < fuses::FusePartCount(); ++p) {
    const fuses::FusePart& part = fuses::FusePartAt(p);
    for (int i = 0; i < fuses::ItemCount(part); ++i) {
      const fuses::FuseItem item = fuses::ItemAt(part, i);
      if (fuses::EndsIsp(item.name)) names.insert(item.name);
      for (int v = 0; v < item.valueCount; ++v) {
        const std::string text = fuses::CommentText(fuses::ValueAt(item, v).comment);
        if (text.find("external reset disabled") != std::string::npos || text == "debugWIRE enabled") {
          names.insert(item.name);
        }
      }
    }
  }
  return names;
}

// A part's factory fuse bytes, and the same with one item set to 0 (programmed).
struct ItemProgrammed {
  const fuses::FusePart* part = nullptr;
  std::uint8_t factory[3] = {};
  std::uint8_t wanted[3] = {};
};
inline ItemProgrammed ProgrammedFromFactory(const char* partId, const char* itemName) {
  ItemProgrammed bytes;
  bytes.part = fuses::FindFusePart(partId);
  EXPECT_NE(bytes.part, nullptr) << partId;
  if (!bytes.part) return bytes;
  const int index = fuses::FindItem(*bytes.part, itemName);
  EXPECT_GE(index, 0) << partId << " " << itemName;
  for (int b = 0; b < 3; ++b) bytes.factory[b] = bytes.wanted[b] = fuses::FactoryValue(*bytes.part, b);
  if (index < 0) return bytes;
  const fuses::FuseItem item = fuses::ItemAt(*bytes.part, index);
  bytes.wanted[item.byte] = item.With(bytes.factory[item.byte], 0);
  return bytes;
}
