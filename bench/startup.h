// How long Burnlark takes to start, against a bare dialog with the same
// template and manifest, over interleaved runs.
#pragma once

#include <string>

// `burnlark` and `bare` are the programs' Windows paths; false when a start failed.
bool StartupBenchmark(const std::string& burnlark, const std::string& bare, int runs);
