// How far a write has come, read from avrdude's progress bars.
#pragma once
#include <string>
#include <string_view>
namespace programmer {
// Follows avrdude's "Writing | ####" / "Reading | ####" bars (50 marks each) to tell how far a
// write has come: one write bar and one verify (read) bar per memory the command writes.
//
// A bar starts at the beginning of a line ("Writing | " or "Reading | ") and its marks are the
// '#' after that, up to the next '|'. Through a pipe avrdude adds the marks one by one and ends
// the bar with its line; on a console it redraws the whole bar after a CR, and a redraw of the
// same bar is counted once. avrdude 6.x shows a "Reading" bar for the signature before anything
// is written: "Reading" bars before the first "Writing" bar therefore do not count. Bars beyond
// the expected number change nothing (the value stays at 1000). With no memory written there is
// nothing to follow and the value stays 0.
class WriteProgress {
 public:
  explicit WriteProgress(int memoriesWritten);  // 0, 1 or 2 (-U operations in the command)
  void Feed(std::string_view chunk);            // the tool's output as it arrives, any chunking
  int Permille() const;                         // 0..1000, never decreasing
 private:
  enum class Segment { Head, Bar, Other };
  enum class Bar { None, Writing, Reading };
  void Take(char c);
  void StartBar(Bar kind);
  void CloseBar();

  long long totalMarks_;        // 100 per memory: a write bar and a verify bar
  long long countedMarks_ = 0;  // marks of the closed bars that count
  Segment segment_ = Segment::Head;
  std::string head_;     // the start of the current line, while it may still open a bar
  Bar bar_ = Bar::None;  // the bar being drawn, until its line ends
  bool barCounts_ = false;
  bool sawWriting_ = false;
  bool markingDone_ = false;  // the current draw of the bar has reached its closing '|'
  int barMarks_ = 0;          // the most marks any draw of the open bar has shown
  int drawMarks_ = 0;         // marks of the current draw
  int permille_ = 0;
};
// Whether avrdude has said that it began writing the EEPROM ("writing eeprom (32 bytes):" in
// 6.x, "writing 13 bytes eeprom ..." in 7.x): from then on the chip's EEPROM may hold what the
// command wrote, whatever follows.
bool EepromWriteBegan(std::string_view output);

// Whether anything in `output` tells of a write or an erase under way, in any
// avrdude's wording or progress bar ("Writing | ###", "erasing chip"): false
// only for a run that surely changed no memory of the chip.
bool WriteMayHaveBegun(std::string_view output);

}  // namespace programmer
