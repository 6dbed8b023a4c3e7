/*
 * Checks that ReadWholeValue returns a value of any tested length from a reader that fills a fixed
 * buffer and reports only how many bytes it put there. FakeIni plays that reader and counts its
 * calls; Read hands it over by reference, so the count is still there for the test afterwards.
 */
#include "settings/whole_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Behaves as GetPrivateProfileStringA is documented to: at most size - 1
// bytes and a NUL. `splitSafe` also stops short of a double-byte character
// that would not fit whole, as a careful ANSI reader may.
struct FakeIni {
  std::string value;
  bool splitSafe = false;
  int reads = 0;

  std::size_t operator()(char* buffer, std::size_t size) {
    ++reads;
    // One byte is kept for the NUL, so size has to be at least 1: for 0 the subtraction would wrap
    // around.
    std::size_t n = value.size() < size - 1 ? value.size() : size - 1;
    if (splitSafe && n < value.size()) {
      std::size_t at = 0;
      while (at < n) {
        // A lead byte takes two steps. Two double-byte characters read with size 4 leave room for
        // 3 bytes; the second would end at 4, so only 2 are returned. A cut value can thus come
        // back as size - 2 bytes, not just size - 1.
        const std::size_t step = static_cast<unsigned char>(value[at]) >= 0x81 ? 2 : 1;
        if (at + step > n) break;
        at += step;
      }
      n = at;
    }
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return n;
  }
};

std::string Read(FakeIni& ini) {
  return settings::ReadWholeValue([&ini](char* b, std::size_t s) { return ini(b, s); });
}

TEST(WholeValueTest, ArrivesWholeAroundAndFarBeyondTheOldCut) {
  const std::string kChinese = "\xB3\xCC";  // 程
  struct Case {
    const char* what;
    std::string value;
  };
  const Case cases[] = {
      {"empty", ""},
      {"257 bytes", std::string(257, 'a')},
      {"258 bytes", std::string(258, 'a')},
      {"259 bytes", std::string(259, 'a')},
      {"260 bytes", std::string(260, 'a')},
      {"a list whose cut would name another chip", std::string(253, ',') + "m328p"},
      {"a character across the old cut", std::string(258, 'a') + kChinese + "b.hex"},
      {"a character ending at the old cut", std::string(257, 'a') + kChinese + "b.hex"},
      {"ten thousand bytes", std::string(5000, 'x') + std::string(2500, '\xB3') + std::string(2500, 'y')},
      {"one megabyte of characters",
       [&] {
         std::string s;
         while (s.size() < (1u << 20)) s += kChinese;
         return s;
       }()},
  };
  for (const Case& c : cases) {
    for (bool splitSafe : {false, true}) {
      FakeIni ini{c.value, splitSafe};
      EXPECT_EQ(Read(ini), c.value) << c.what << (splitSafe ? ", reader stops before a split character" : "");
    }
  }
}

TEST(WholeValueTest, AShortValueTakesOneRead) {
  FakeIni ini{"m8,m16"};
  EXPECT_EQ(Read(ini), "m8,m16");
  // A value with room to spare must not cost a second call.
  EXPECT_EQ(ini.reads, 1);
}

}  // namespace
