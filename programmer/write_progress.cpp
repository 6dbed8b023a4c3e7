/*
 * Turns tool output into a permille value one character at a time, so a bar split between two
 * chunks is followed just the same. Feed hands the characters to Take, which tracks the place
 * within the line, while StartBar and CloseBar carry the mark count across redraws. The two
 * searches at the end work on whole text and share no state with the class.
 */
#include "programmer/write_progress.h"

#include <algorithm>
#include <string>

#include "base/ascii_case.h"

namespace programmer {
namespace {

constexpr int kMarksPerBar = 50;
constexpr std::string_view kWriting = "Writing | ";
constexpr std::string_view kReading = "Reading | ";

bool StartsWith(std::string_view whole, std::string_view part) { return whole.substr(0, part.size()) == part; }

}  // namespace

WriteProgress::WriteProgress(int memoriesWritten) : totalMarks_(2LL * kMarksPerBar * std::max(0, memoriesWritten)) {}

void WriteProgress::Feed(std::string_view chunk) {
  for (char c : chunk) Take(c);
  if (totalMarks_ == 0) return;
  // The open bar is added without being closed: with one memory, a full write bar and 25 verify
  // marks give (50 + 25) * 1000 / 100 = 750.
  long long marks = countedMarks_;
  if (barCounts_) marks += std::min(barMarks_, kMarksPerBar);
  const int now = static_cast<int>(std::min<long long>(1000, marks * 1000 / totalMarks_));
  permille_ = std::max(permille_, now);
}

int WriteProgress::Permille() const { return permille_; }

void WriteProgress::Take(char c) {
  if (c == '\n') {
    // A bar ends with its line; a console redraw only goes back with CR.
    CloseBar();
    segment_ = Segment::Head;
    head_.clear();
    return;
  }
  if (c == '\r') {
    // The open bar and its marks stay, so StartBar can tell a redraw from a new bar, and in a CR
    // LF pair the LF still closes it.
    segment_ = Segment::Head;
    head_.clear();
    return;
  }
  switch (segment_) {
    case Segment::Head:
      // Kept only while it could still become one of the two openings, so a long line does not
      // pile up here.
      head_ += c;
      if (head_ == kWriting) {
        StartBar(Bar::Writing);
      } else if (head_ == kReading) {
        StartBar(Bar::Reading);
      } else if (!StartsWith(kWriting, head_) && !StartsWith(kReading, head_)) {
        segment_ = Segment::Other;
        head_.clear();
      }
      break;
    case Segment::Bar:
      if (markingDone_) break;
      if (c == '#') {
        ++drawMarks_;
        barMarks_ = std::max(barMarks_, drawMarks_);
      } else if (c == '|') {
        markingDone_ = true;
      }
      break;
    case Segment::Other:
      break;
  }
}

void WriteProgress::StartBar(Bar kind) {
  segment_ = Segment::Bar;
  head_.clear();
  drawMarks_ = 0;
  markingDone_ = false;
  if (bar_ == kind) return;  // the same bar drawn again after a CR
  CloseBar();
  bar_ = kind;
  if (kind == Bar::Writing) sawWriting_ = true;
  barCounts_ = sawWriting_;
  barMarks_ = 0;
}

void WriteProgress::CloseBar() {
  if (bar_ == Bar::None) return;
  if (barCounts_) countedMarks_ += std::min(barMarks_, kMarksPerBar);
  bar_ = Bar::None;
  barCounts_ = false;
  barMarks_ = 0;
}

bool EepromWriteBegan(std::string_view output) {
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    std::string line(output.substr(start, end - start));
    start = end + 1;
    for (char& c : line) c = static_cast<char>(ascii::Lower(c));
    std::size_t at = line.rfind("avrdude:", 0) == 0 ? 8 : 0;
    at = line.find_first_not_of(" \t", at);
    // The npos test must come first: a blank line gives npos, and compare throws when its start
    // lies past the end.
    if (at != std::string::npos && line.compare(at, 7, "writing") == 0 &&
        line.find("eeprom", at) != std::string::npos) {
      return true;
    }
  }
  return false;
}

bool WriteMayHaveBegun(std::string_view output) {
  // Only the output is lowered before comparing, so these words must be in lower case.
  for (const std::string_view word : {std::string_view("writing"), std::string_view("erasing")}) {
    const auto found = std::search(output.begin(), output.end(), word.begin(), word.end(),
                                   [](char a, char b) { return ascii::Lower(a) == b; });
    if (found != output.end()) return true;
  }
  return false;
}

}  // namespace programmer
