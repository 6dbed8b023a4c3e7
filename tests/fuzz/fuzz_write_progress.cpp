// Following avrdude's progress bars through pipe chunks of any size and content.
// Every input is read twice:
// - as raw output: the number of memories and a chunking byte stream drawn
//   from the end, the chunks' bytes from the front; only properties that hold
//   for any bytes are checked;
// - as a recipe for avrdude-like output, line by line, whose value the check
//   works out itself from the bars it put in.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "programmer/write_progress.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void CheckRawOutput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  const int memories = provider.ConsumeIntegralInRange<int>(0, 2);
  programmer::WriteProgress chunked(memories);
  programmer::WriteProgress bytewise(memories);
  std::string stream;
  int last = 0;
  while (provider.remaining_bytes() > 0) {
    const std::size_t length = provider.ConsumeIntegralInRange<std::size_t>(0, 64);
    const std::string chunk = provider.ConsumeBytesAsString(length);
    chunked.Feed(chunk);
    for (char c : chunk) bytewise.Feed(std::string_view(&c, 1));
    stream += chunk;
    const int now = chunked.Permille();
    FUZZ_CHECK(now >= last && now <= 1000);  // never back, never past the end
    FUZZ_CHECK(now == bytewise.Permille());  // chunking does not matter
    if (memories == 0) FUZZ_CHECK(now == 0);
    last = now;
  }
  programmer::WriteProgress whole(memories);
  whole.Feed(stream);
  FUZZ_CHECK(whole.Permille() == last);
}

// A byte of text that is no line end and, where it matters, no bar character.
char TextByte(FuzzedDataProvider& provider, bool barCharacters) {
  char c = static_cast<char>(provider.ConsumeIntegral<uint8_t>());
  while (c == '\n' || c == '\r' || (!barCharacters && (c == '#' || c == '|'))) c = static_cast<char>(c + 1);
  return c;
}

// The recipe's output and the value that output must give. avrdude shows one
// bar per memory for writing and one for verifying (reading back), 50 marks
// each; through a pipe a bar is one line, on a console it is redrawn after
// CRs on one line. A "Reading" bar before any "Writing" bar is the signature
// read of older versions, no part of the write.
void CheckMadeOutput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  const int memories = provider.ConsumeIntegralInRange<int>(0, 2);
  programmer::WriteProgress progress(memories);
  long long marks = 0;  // of the bars that count
  bool writingSeen = false;
  int lines = 0;
  while (provider.remaining_bytes() > 0 && ++lines <= 64) {
    std::string line;
    const int kind = provider.ConsumeIntegralInRange<int>(0, 3);
    if (kind <= 1) {
      // A bar: its marks are the '#' after the title, up to the next '|'.
      const bool writing = provider.ConsumeBool();
      const std::string title = writing ? "Writing | " : "Reading | ";
      writingSeen = writingSeen || writing;
      const int draws = kind == 0 ? 1 : provider.ConsumeIntegralInRange<int>(1, 4);
      int most = 0;
      for (int draw = 0; draw < draws; ++draw) {
        if (kind == 1) line += '\r';
        line += title;
        const int count = provider.ConsumeIntegralInRange<int>(0, 60);
        most = std::max(most, count);
        for (int i = 0; i < count; ++i) {
          line += '#';
          if (provider.ConsumeProbability<float>() < 0.1f) line += TextByte(provider, false);
        }
        if (provider.ConsumeBool()) {
          line += " | ";
          // After the closing '|' anything goes, '#' too.
          const std::string tail = provider.ConsumeBytesAsString(provider.ConsumeIntegralInRange<std::size_t>(0, 12));
          for (char c : tail) line += (c == '\n' || c == '\r') ? '#' : c;
        }
      }
      if (writingSeen) marks += std::min(most, 50);
    } else if (kind == 2) {
      // A title cut short or misspelt: no bar.
      const std::string title = provider.ConsumeBool() ? "Writing | " : "Reading | ";
      const std::size_t keep = provider.ConsumeIntegralInRange<std::size_t>(0, title.size() - 1);
      line = title.substr(0, keep);
      char wrong = TextByte(provider, true);
      if (wrong == title[keep] || (keep == 0 && (wrong == 'W' || wrong == 'R'))) wrong = 'x';
      line += wrong;
      line += std::string(provider.ConsumeIntegralInRange<int>(0, 60), '#');
    } else {
      // Any other text, as long as it does not open with a bar's title.
      for (std::size_t n = provider.ConsumeIntegralInRange<std::size_t>(0, 40); n > 0; --n) {
        line += TextByte(provider, true);
      }
      if (!line.empty() && (line[0] == 'W' || line[0] == 'R')) line[0] = '-';
    }
    line += provider.ConsumeBool() ? "\r\n" : "\n";

    // Split anywhere: chunking is the raw reading's business, but a bar cut in
    // two must count once.
    const std::size_t cut = provider.ConsumeIntegralInRange<std::size_t>(0, line.size());
    progress.Feed(std::string_view(line).substr(0, cut));
    progress.Feed(std::string_view(line).substr(cut));
    const long long expected = memories == 0 ? 0 : std::min<long long>(1000, marks * 1000 / (100LL * memories));
    if (progress.Permille() != expected) {
      std::fprintf(
          stderr,
          "after line %d: WriteProgress says %d permille, the bars put in make %lld (%lld marks, %d memories)\n", lines,
          progress.Permille(), expected, marks, memories);
    }
    FUZZ_CHECK(progress.Permille() == expected);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckRawOutput(data, size);
  CheckMadeOutput(data, size);
  return 0;
}
