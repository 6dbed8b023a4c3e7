/*
 * Unpacks the generated tables into items, named values and text. Rows hold offsets and indexes
 * into shared arrays, so a lookup goes from a part through kRuns to an item, and from the item to
 * its values and comment. Strings handed out as pointers and the part entries lie in static
 * storage and stay valid for the whole run.
 */
#include "fuses/fuse_table.h"

#include "base/ascii_case.h"

namespace fuses {

std::size_t FusePartCount() { return table::kPartCount; }

const FusePart& FusePartAt(std::size_t index) { return table::kParts[index]; }

const FusePart* FindFusePart(std::string_view avrdudeId) {
  for (std::size_t i = 0; i < table::kPartCount; ++i)
    if (ascii::SameNoCase(PartId(table::kParts[i]), avrdudeId)) return &table::kParts[i];
  return nullptr;
}

const char* PartId(const FusePart& part) { return table::kText + part.id; }

const char* PartDevice(const FusePart& part) { return table::kText + part.device; }

// The low two bits are the count and the top bit chooses the lock's name: 0x83 means three fuse
// bytes and "lockbits".
int FuseByteCount(const FusePart& part) { return part.shape & 0x03; }

std::uint8_t FactoryValue(const FusePart& part, int byte) {
  return byte >= 0 && byte <= kLockByte ? part.factory[byte] : 0xFF;
}

const char* FuseMemoryName(const FusePart& part, int byte) {
  static const char* const kOne[] = {"fuse"};
  static const char* const kMore[] = {"lfuse", "hfuse", "efuse"};
  if (byte == kLockByte) return part.shape & 0x80 ? "lockbits" : "lock";
  // Callers that build a std::string from the result must stay within the part's bytes, since a
  // null pointer is not a valid source for one.
  if (byte < 0 || byte >= FuseByteCount(part)) return nullptr;
  return FuseByteCount(part) == 1 ? kOne[byte] : kMore[byte];
}

int ItemCount(const FusePart& part) { return part.itemCount; }

FuseItem ItemAt(const FusePart& part, int index) {
  FuseItem item;
  // The default item has mask 0 and no values, so it covers no bits.
  if (index < 0 || index >= part.itemCount) return item;
  // Two steps: the part's run gives an item number, and that number picks the row, so parts with
  // the same item can share it.
  const table::ItemRow& row = table::kItems[table::kRuns[part.items + index]];
  item.name = table::kText + row.name;
  item.byte = row.memory;
  // The loop below finds the mask's lowest set bit: 0x0C gives shift 2. It stops at 7 even for an
  // empty mask.
  item.mask = row.mask;
  while (item.shift < 7 && !(row.mask & (1u << item.shift))) ++item.shift;
  item.factory = row.factory;
  item.valueCount = row.valueCount;
  item.comment = row.comment;
  item.firstValue = row.values;
  return item;
}

NamedValue ValueAt(const FuseItem& item, int index) {
  if (index < 0 || index >= item.valueCount) return {};
  return {table::kValue[item.firstValue + index], table::kValueText[item.firstValue + index]};
}

int FindItem(const FusePart& part, std::string_view name) {
  for (int i = 0; i < part.itemCount; ++i)
    if (name == ItemAt(part, i).name) return i;
  return -1;
}

std::uint8_t CoveredBits(const FusePart& part, int byte) {
  std::uint8_t bits = 0;
  for (int i = 0; i < part.itemCount; ++i) {
    const FuseItem item = ItemAt(part, i);
    // Items of the other bytes are skipped; the complement of the result is what the write
    // planners keep as read.
    if (item.byte == byte) bits |= item.mask;
  }
  return bits;
}

std::vector<std::string> CommentPhrases(CommentId comment) {
  std::vector<std::string> phrases;
  // A comment of one phrase is that phrase, its top bit set; else where its run starts.
  const std::uint16_t* entry = comment & 0x8000 ? &comment : &table::kComments[comment];
  // A comment of one phrase has its top bit set, so the loop ends on its first pass and the
  // pointer never moves past the local variable.
  for (;; ++entry) {
    const std::uint16_t phrase = *entry & 0x7FFF;
    // Phrases are stored as a shared head and a tail, joined here without a separator because the
    // head carries its own trailing blank.
    phrases.push_back(std::string(table::kText + table::kHeads[table::kPhraseHead[phrase]]) +
                      (table::kText + table::kPhraseTail[phrase]));
    if (*entry & 0x8000) break;
  }
  return phrases;
}

std::string CommentText(CommentId comment) {
  std::string text;
  for (const std::string& phrase : CommentPhrases(comment)) text += (text.empty() ? "" : "; ") + phrase;
  return text;
}

}  // namespace fuses
