/*
 * Pins down which values make settings::AsksFixes return false: a single 0, with blanks around it
 * or a ; comment after it.
 */
#include "settings/options.h"

#include <gtest/gtest.h>

namespace {

TEST(OptionsTest, OnlyAZeroStopsTheQuestions) {
  struct Case {
    const char* value;
    bool asks;
  };
  const Case cases[] = {
      {"", true},
      {"1", true},
      {"0", false},
      {" 0\t", false},
      {"00", true},
      {"0 1", true},
      {"no", true},
      {"false", true},
      {"  ", true},
      // The guide's example, comment and all.
      {"0         ; 0：不提问；1 或没有这一项：提问", false},
      {"1 ; 0", true},
  };
  // The quotes keep the empty and blank-only rows distinguishable in a failure message.
  for (const Case& c : cases) EXPECT_EQ(settings::AsksFixes(c.value), c.asks) << "\"" << c.value << "\"";
}

}  // namespace
