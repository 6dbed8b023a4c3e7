#include "settings/options.h"

#include <gtest/gtest.h>

namespace {

TEST(OptionsTest, OnlyAZeroStopsTheQuestions) {
  struct Case {
    const char* value;
    bool asks;
  };
  const Case cases[] = {
      {"", true},    {"1", true},  {"0", false},    {" 0\t", false}, {"00", true},
      {"0 1", true}, {"no", true}, {"false", true}, {"  ", true},
  };
  for (const Case& c : cases) EXPECT_EQ(settings::AsksFixes(c.value), c.asks) << "\"" << c.value << "\"";
}

}  // namespace
