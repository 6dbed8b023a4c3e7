// Every spelling the fuse table has of an item that ends ISP programming: by
// the device data's own words (a value that disables the external reset or
// enables debugWIRE), and by the rules' (EndsIsp). The write plan's and
// production's tests each pin every one of them with a case of their own.
#pragma once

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
