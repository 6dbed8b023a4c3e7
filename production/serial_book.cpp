#include "production/serial_book.h"

#include <limits>

namespace production {

namespace {

// Past the top the number sticks there: such a serial fits no format, so the
// next run stops with a message instead of wrapping round to serials in use.
std::uint64_t Advance(std::uint64_t serial, std::uint64_t step) {
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  return step > top - serial ? top : serial + step;
}

// A success and a mark left at start-up end alike: `used` is spent, and the mark goes.
SerialBook Spend(const SerialBook& book, std::uint64_t used) {
  SerialBook after = book;
  // A step of 0 would hand the same serial out again.
  if (book.next == used) after.next = Advance(used, book.step == 0 ? 1 : book.step);
  after.inFlight.reset();
  return after;
}

}  // namespace

SerialBook MarkInFlight(const SerialBook& book) {
  SerialBook after = book;
  after.inFlight = book.next;
  return after;
}

// Without a mark the serial written can only have been `next`.
SerialBook AfterSuccess(const SerialBook& book) { return Spend(book, book.inFlight.value_or(book.next)); }

SerialBook AfterFailure(const SerialBook& book) {
  SerialBook after = book;
  after.inFlight.reset();
  return after;
}

StartUpRecovery RecoverAtStartUp(const SerialBook& book) {
  if (!book.inFlight) return {book, std::nullopt};
  return {Spend(book, *book.inFlight), book.inFlight};
}

}  // namespace production
