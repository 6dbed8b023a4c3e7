// The fuse window's rows as named choices: one row per configuration item of
// the part, a single bit as a tick, a field of bits as a choice among the
// values the device data names, each explained in Chinese where a phrase of
// the dictionary fits and in the device data's English where none does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fuses/fuse_table.h"

namespace fuses {

// The string table's text of a resource id (the window's LoadString; a test's reading of Burnlark.rc).
using TextOf = std::function<std::string(unsigned id)>;

// One phrase of the device data ("int RC osc 8 MHz") in Chinese ("内部 RC 振荡器 8 MHz"):
// the longest known beginning translated, the rest (numbers, units, pin names)
// kept, a known ending translated too. English as it is when no beginning fits.
std::string TranslatePhrase(std::string_view english, const TextOf& text);
// A whole comment, its phrases translated and joined.
std::string TranslatedComment(CommentId comment, const TextOf& text);

// The four bytes as the window holds them: the fuse bytes in avrdude's order, the lock at kLockByte.
struct ShownBytes {
  std::uint8_t byte[4] = {0xFF, 0xFF, 0xFF, 0xFF};
};

struct ChoiceRow {
  int item = 0;       // ItemAt's index
  std::string name;   // "SUT_CKSEL"
  int byte = 0;       // 0 to 2, or kLockByte
  bool tick = false;  // a single bit: ticked is programmed (0)
  bool ticked = false;
  int value = 0;          // the item's bits, shifted down
  int named = -1;         // which named value they are; -1 when none
  std::string itemText;   // what the item is: "时钟源"
  std::string valueText;  // the named value's text, or that the bits match no named value
};
std::vector<ChoiceRow> ChoiceRows(const FusePart& part, const ShownBytes& bytes, const TextOf& text);

struct ChoiceOption {
  int value = 0;
  std::string text;
};
// The named values of item `item`, in the device data's order.
std::vector<ChoiceOption> ChoiceOptions(const FusePart& part, int item, const TextOf& text);

// Item `item` set to `value`: only its bits change.
ShownBytes WithChoice(const FusePart& part, const ShownBytes& bytes, int item, int value);

}  // namespace fuses
