/*
 * Puts the English comments of the fuse data into Chinese and builds what a fuse chooser shows
 * from them. TranslatePhrase replaces a known beginning and known endings from kPhrases and keeps
 * what lies between; TranslatedComment does so for each phrase of a comment. ChoiceRows and
 * ChoiceOptions use that for the items and their values, and WithChoice works out the bytes after
 * a choice. Nothing is kept between calls: the strings come through the caller's TextOf, and the
 * bytes are passed in and returned.
 */
#include "fuses/fuse_choices.h"

#include "resources/resource.h"

namespace fuses {

namespace {

// A beginning (or, with `ending`, an end) of the device data's phrases, and
// the string table's Chinese for it at IDS_FUSE_PHRASE_FIRST + `text`. Several
// spellings of one idea share a text.
struct Phrase {
  const char* english;
  // An offset, not a complete string id. Rows here can move freely, but a changed number must
  // match the string table.
  std::uint8_t text;
  bool ending;
};
// Matching is exact, including case and blanks. A blank at the end of a beginning is replaced
// along with it, so the Chinese joins directly to the value that follows. Order does not matter
// for beginnings, where the longest wins; for endings the first match wins, so one that is the
// tail of another would have to come after it.
constexpr Phrase kPhrases[] = {
    {"startup time PWRDWN/RESET: ", 0, false},
    {"startup time: ", 1, false},
    {"startup time ", 1, false},
    {"start up time ", 1, false},
    {"startup time", 2, false},
    {"start up time", 2, false},
    {"boot address ", 3, false},
    {"boot size ", 4, false},
    {"boot section size", 5, false},
    {"brownout detection at ", 6, false},
    {"brownout detection trigger level", 7, false},
    {"brownout detection", 8, false},
    {"BOD", 8, false},
    {"int RC osc", 9, false},
    {"internal RC oscillator", 9, false},
    {"RC", 9, false},
    {"int ultra-low-power osc", 10, false},
    {"ext crystal osc", 11, false},
    {"crystal osc", 11, false},
    {"XOSC", 11, false},
    {"ext ceramic res", 12, false},
    {"ceramic res", 12, false},
    {"ceramic resonator", 12, false},
    {"ext low-freq crystal", 13, false},
    {"external low-frequency crystal", 13, false},
    {"ext full-swing crystal", 14, false},
    {"ext clock", 15, false},
    {"external clock", 15, false},
    {"ext CK", 15, false},
    {"ext RC osc", 16, false},
    {"external RC oscillator", 16, false},
    {"WD osc", 17, false},
    {"WD", 17, false},
    {"PLL clock", 18, false},
    {"PLL", 18, false},
    {"PLL input: ", 19, false},
    {"clock output on GPIO ", 20, false},
    {"clock signal is not output on a pin", 21, false},
    {"clock output", 22, false},
    {"clock source", 23, false},
    {"clock prescaled", 24, false},
    {"F_CPU prescaled by ", 25, false},
    {"reset pin configured as GPIO", 26, false},
    {"reset pin configured as external reset", 27, false},
    {"reset configuration", 28, false},
    {"serial programming", 29, false},
    {"no memory lock features enabled", 30, false},
    {"further programming disabled", 31, false},
    {"further programming and verification disabled", 32, false},
    {"lock bits", 33, false},
    {"boot lock bits: application section", 34, false},
    {"boot lock bits: boot section", 35, false},
    {"no lock on SPM and LPM in", 36, false},
    {"SPM prohibited in", 37, false},
    {"LPM and SPM prohibited in", 38, false},
    {"LPM prohibited in", 39, false},
    {"EEPROM content is preserved during chip erase", 40, false},
    {"EEPROM content is erased during chip erase", 41, false},
    {"EEPROM after chip erase", 42, false},
    {"reset jumps to start of boot section", 43, false},
    {"reset jumps to start of memory", 44, false},
    {"reset address", 45, false},
    {"watchdog timer always on", 46, false},
    {"watchdog timer programmable", 47, false},
    {"watchdog timer", 48, false},
    {"self programming", 49, false},
    {"JTAG interface", 50, false},
    {"on-chip debug", 51, false},
    {"GPIO pin can force reset to boot section", 52, false},
    {"GPIO pin cannot force reset to boot section", 53, false},
    {"hardware boot", 54, false},
    {"oscillator swings full rail-to-rail", 55, false},
    {"oscillator swings less than full rail-to-rail", 56, false},
    {"ultra-low-power clock running at ", 57, false},
    {"frequency for internal ultra-low-power oscillator", 58, false},
    {"clock failure detection", 59, false},
    {" bytes", 60, true},
    {" (warning: external reset disabled)", 61, true},
    {" (warning: might brick the board)", 62, true},
    {" compatibility mode", 63, true},
    {" enabled", 64, true},
    {" disabled", 65, true},
    {" off", 65, true},
    {" application section", 66, true},
    {" boot section", 67, true},
    {"ext crystal/resonator low freq", 68, false},
    {"ext crystal/resonator medium freq", 69, false},
    {"ext crystal/resonator high freq", 70, false},
};

bool Alphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Measures how much English is left over. Digits and signs do not count, so "4.1 V" scores 1 and a
// bare "1024" scores 0.
int Letters(std::string_view text) {
  int letters = 0;
  for (char c : text) letters += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return letters;
}

// "startup time 65 ms" fits both "startup time" and "startup time " with its blank; the longer one
// is taken. Gives null when no beginning fits.
const Phrase* LongestBeginning(std::string_view text) {
  const Phrase* best = nullptr;
  for (const Phrase& phrase : kPhrases) {
    const std::string_view english = phrase.english;
    if (phrase.ending || text.substr(0, english.size()) != english) continue;
    // A whole word: "RC" is not the beginning of "RCEN".
    if (english.size() < text.size() && Alphanumeric(english.back()) && Alphanumeric(text[english.size()])) continue;
    if (!best || english.size() > std::string_view(best->english).size()) best = &phrase;
  }
  return best;
}

// The text must be longer than the ending, so stripping never leaves it empty. Each step shortens
// it, which also ends the caller's loop.
const Phrase* KnownEnding(std::string_view text) {
  for (const Phrase& phrase : kPhrases) {
    const std::string_view english = phrase.english;
    if (phrase.ending && text.size() > english.size() && text.substr(text.size() - english.size()) == english) {
      return &phrase;
    }
  }
  return nullptr;
}

}  // namespace

std::string TranslatePhrase(std::string_view english, const TextOf& text) {
  // Endings come off one by one ("serial programming disabled (warning: ...)"
  // loses its warning, then " disabled"); of every such shortening, the one
  // whose known beginning leaves the fewest English letters is taken.
  std::string_view core = english;
  std::vector<const Phrase*> endings;
  // One more than the whole phrase can score: if it still stands after the loop, no known piece
  // was found and the English is returned as it is.
  int bestLetters = Letters(english) + 1, bestEndings = 0;
  const Phrase* bestBeginning = nullptr;
  for (int stripped = 0;; ++stripped) {
    const Phrase* beginning = LongestBeginning(core);
    const std::size_t from = beginning ? std::string_view(beginning->english).size() : 0;
    const int letters = Letters(core.substr(from));
    // "SPM prohibited in boot section" leaves 11 letters at first and none once " boot section" is
    // off, so the shortening wins. "boot lock bits: boot section" is known whole and scores 0;
    // without its ending it would score 12, so it stays whole. On a tie the version with fewer
    // endings removed is kept.
    if ((beginning || stripped) && letters < bestLetters) {
      bestLetters = letters;
      bestEndings = stripped;
      bestBeginning = beginning;
    }
    const Phrase* ending = KnownEnding(core);
    if (!ending) break;
    endings.push_back(ending);
    core.remove_suffix(std::string_view(ending->english).size());
  }
  if (bestLetters > Letters(english)) return std::string(english);
  core = english;
  std::string tail;
  for (int i = 0; i < bestEndings; ++i) {
    const std::string chinese = text(IDS_FUSE_PHRASE_FIRST + endings[i]->text);
    // A missing string gives back the whole English phrase, not a half-translated one.
    if (chinese.empty()) return std::string(english);
    // Endings were collected from the right, so each later one goes in front to restore the order.
    tail = chinese + tail;
    core.remove_suffix(std::string_view(endings[i]->english).size());
  }
  std::string head;
  if (bestBeginning) {
    head = text(IDS_FUSE_PHRASE_FIRST + bestBeginning->text);
    if (head.empty()) return std::string(english);
    core.remove_prefix(std::string_view(bestBeginning->english).size());
  }
  // "boot size 1024 bytes" becomes text 4, the untouched "1024" and text 60.
  return head + std::string(core) + tail;
}

std::string TranslatedComment(CommentId comment, const TextOf& text) {
  std::string joined;
  for (const std::string& phrase : CommentPhrases(comment))
    joined += (joined.empty() ? "" : "; ") + TranslatePhrase(phrase, text);
  return joined;
}

std::vector<ChoiceRow> ChoiceRows(const FusePart& part, const ShownBytes& bytes, const TextOf& text) {
  std::vector<ChoiceRow> rows;
  for (int i = 0; i < ItemCount(part); ++i) {
    const FuseItem item = ItemAt(part, i);
    ChoiceRow row;
    // The same index that ChoiceOptions and WithChoice take as `item`.
    row.item = i;
    row.name = item.name;
    row.byte = item.byte;
    row.tick = item.SingleBit();
    row.value = item.ValueIn(bytes.byte[item.byte]);
    // A programmed AVR fuse bit reads 0, so a tick stands for 0, not 1.
    row.ticked = row.tick && row.value == 0;
    row.itemText = TranslatedComment(item.comment, text);
    // The first name that fits the value is taken. `named` stays negative when none does, and the
    // row then says that the value is not named.
    for (int v = 0; v < item.valueCount && row.named < 0; ++v)
      if (ValueAt(item, v).value == row.value) row.named = v;
    row.valueText =
        row.named >= 0 ? TranslatedComment(ValueAt(item, row.named).comment, text) : text(IDS_FUSE_NOT_NAMED);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<ChoiceOption> ChoiceOptions(const FusePart& part, int item, const TextOf& text) {
  std::vector<ChoiceOption> options;
  const FuseItem found = ItemAt(part, item);
  for (int v = 0; v < found.valueCount; ++v) {
    const NamedValue named = ValueAt(found, v);
    // Options keep the order of the named values, so a row's `named` is also the index of its
    // current option here.
    options.push_back({named.value, TranslatedComment(named.comment, text)});
  }
  return options;
}

ShownBytes WithChoice(const FusePart& part, const ShownBytes& bytes, int item, int value) {
  ShownBytes changed = bytes;
  // An index out of range gives the bytes back unchanged.
  if (item < 0 || item >= ItemCount(part)) return changed;
  const FuseItem found = ItemAt(part, item);
  // The new value is worked into the present byte, as several items can share one; the other bytes
  // stay as they were.
  changed.byte[found.byte] = found.With(bytes.byte[found.byte], value);
  return changed;
}

}  // namespace fuses
