// avrdude's real output, kept as files in tests/unit/transcripts.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "programmer/known_failures.h"
#include "programmer/run_engine.h"

inline std::string ReadTranscript(const std::string& name) {
  std::ifstream in(std::string(BURNLARK_TRANSCRIPTS) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << "missing transcript " << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Windows' avrdude writes its text through a text-mode stream.
inline std::string WithCrLf(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n' && (out.empty() || out.back() != '\r')) out += '\r';
    out += c;
  }
  return out;
}

// A run of the tool that exited with `code` after `took`, having said `output`;
// a failure's findings read from it as the engine reads them.
inline programmer::RunOutcome ExitedAfterSaying(unsigned long code, const std::string& output,
                                                std::chrono::milliseconds took) {
  programmer::RunOutcome outcome;
  outcome.ending = programmer::RunOutcome::Ending::Exited;
  outcome.exitCode = code;
  if (code != 0) outcome.findings = programmer::FindKnownFailures(output);
  outcome.took = took;
  return outcome;
}
