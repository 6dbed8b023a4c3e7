#include "production/serial_book.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <vector>

namespace {

using production::SerialBook;

SerialBook Book(std::uint64_t next, std::uint64_t step, std::optional<std::uint64_t> inFlight = std::nullopt) {
  SerialBook book;
  book.next = next;
  book.step = step;
  book.inFlight = inFlight;
  return book;
}

TEST(SerialBookTest, EachStepOfARun) {
  struct Case {
    const char* name;
    SerialBook before;
    SerialBook (*step)(const SerialBook&);
    SerialBook after;
  };
  const Case cases[] = {
      {"mark before the run", Book(1000, 1), production::MarkInFlight, Book(1000, 1, 1000)},
      {"success", Book(1000, 1, 1000), production::AfterSuccess, Book(1001, 1, std::nullopt)},
      {"success, step 10", Book(1000, 10, 1000), production::AfterSuccess, Book(1010, 10, std::nullopt)},
      {"failure keeps the number", Book(1000, 1, 1000), production::AfterFailure, Book(1000, 1, std::nullopt)},
      {"failure, step 10", Book(1000, 10, 1000), production::AfterFailure, Book(1000, 10, std::nullopt)},
      // Without a mark the serial written was `next`: moving on never hands it out twice.
      {"success without a mark", Book(1000, 2), production::AfterSuccess, Book(1002, 2, std::nullopt)},
      // Someone set another number while the run went on: theirs stays.
      {"success after next was changed", Book(5000, 1, 1000), production::AfterSuccess, Book(5000, 1, std::nullopt)},
      {"a step of 0 still moves on", Book(7, 0, 7), production::AfterSuccess, Book(8, 0, std::nullopt)},
      {"no wrap at the top", Book(UINT64_MAX - 1, 5, UINT64_MAX - 1), production::AfterSuccess,
       Book(UINT64_MAX, 5, std::nullopt)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.step(c.before), c.after) << c.name;
}

TEST(SerialBookTest, AMarkLeftInFlightIsSkippedAndReported) {
  struct Case {
    const char* name;
    SerialBook before;
    SerialBook after;
    std::optional<std::uint64_t> unknown;
  };
  const Case cases[] = {
      {"died during the run", Book(1001, 1, 1001), Book(1002, 1, std::nullopt), 1001},
      {"died during the run, step 3", Book(1001, 3, 1001), Book(1004, 3, std::nullopt), 1001},
      // Died after the success moved `next` on, before the mark was cleared: nothing more to skip.
      {"died after booking the success", Book(1002, 1, 1001), Book(1002, 1, std::nullopt), 1001},
      {"next set below the mark", Book(10, 1, 1001), Book(10, 1, std::nullopt), 1001},
      {"no mark", Book(1001, 1), Book(1001, 1), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto recovery = production::RecoverAtStartUp(c.before);
    EXPECT_EQ(recovery.book, c.after) << c.name;
    EXPECT_EQ(recovery.unknown, c.unknown) << c.name;
  }
}

// A shift of chips as the program drives the book, saved after every step as
// config.ini would keep it, with a crash in the middle: every serial that may
// be in a chip is handed out once, and the retry after a failure gets the same one.
TEST(SerialBookTest, AShiftNeverGivesOneSerialToTwoChips) {
  enum Event { Success, Failure, Crash };
  const Event shift[] = {Success, Failure, Success, Crash, Success, Failure, Failure, Success, Crash, Crash, Success};
  for (std::uint64_t step : {1u, 2u, 7u}) {
    SerialBook saved = Book(1000, step);
    std::vector<std::uint64_t> written;
    std::vector<std::uint64_t> unknown;
    for (Event event : shift) {
      const auto start = production::RecoverAtStartUp(saved);  // each run as if the program had just started
      if (start.unknown) unknown.push_back(*start.unknown);
      saved = production::MarkInFlight(start.book);
      written.push_back(*saved.inFlight);
      if (event == Success) saved = production::AfterSuccess(saved);
      if (event == Failure) saved = production::AfterFailure(saved);
      // A crash leaves `saved` as it is.
    }
    const std::uint64_t s = step;
    const std::vector<std::uint64_t> expected = {1000,         1000 + s,     1000 + s,     1000 + 2 * s,
                                                 1000 + 3 * s, 1000 + 4 * s, 1000 + 4 * s, 1000 + 4 * s,
                                                 1000 + 5 * s, 1000 + 6 * s, 1000 + 7 * s};
    EXPECT_EQ(written, expected) << "step " << step;
    EXPECT_EQ(unknown, (std::vector<std::uint64_t>{1000 + 2 * s, 1000 + 5 * s, 1000 + 6 * s})) << "step " << step;

    // Serials that may be in a chip (written, then success or crash) are all different.
    std::set<std::uint64_t> used;
    for (std::size_t i = 0; i < written.size(); ++i) {
      if (shift[i] != Failure) {
        EXPECT_TRUE(used.insert(written[i]).second) << written[i] << ", step " << step;
      }
    }
    EXPECT_EQ(saved, Book(1000 + 8 * s, step));
  }
}

}  // namespace
