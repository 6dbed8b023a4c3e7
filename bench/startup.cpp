/*
 * Copies two programs into one test folder, starts them in turn and prints the median and range of
 * each and of their ratio. StartMilliseconds carries one start from launch to forced end, and
 * StartupBenchmark collects its results for Median. A start that fails comes back negative and
 * ends the benchmark with false before any figure is printed.
 */
#include "startup.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "driver/dialog_driver.h"

namespace {

// From the process's start to its window waiting for input, in milliseconds;
// negative when it did not start.
double StartMilliseconds(const std::string& exe, const std::string& folder) {
  driver::Burnlark app;
  const auto start = std::chrono::steady_clock::now();
  if (!app.StartProcess(exe, folder)) return -1;
  // Zero means the process is idle and waiting for input; a timeout after 20 seconds or an error
  // counts as a failed start.
  if (WaitForInputIdle(app.Process(), 20000) != 0) return -1;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // Nothing is written at a start: ending it outright costs the next one nothing.
  TerminateProcess(app.Process(), 0);
  // TerminateProcess does not wait for the end, so this keeps a dying process from overlapping the
  // next start.
  if (!app.WaitForExit(20000)) return -1;
  return ms;
}

// Sorts its own copy and needs at least one value. An even count averages the middle two: 10, 20,
// 30, 40 gives 25.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

bool StartupBenchmark(const std::string& burnlark, const std::string& bare, int runs) {
  const std::string folder = driver::MakeTestFolder("bench-startup");
  if (folder.empty()) return false;
  const std::string ownBurnlark = folder + "\\Burnlark.exe", ownBare = folder + "\\bare_dialog.exe";
  if (!CopyFileA(burnlark.c_str(), ownBurnlark.c_str(), FALSE) || !CopyFileA(bare.c_str(), ownBare.c_str(), FALSE)) {
    return false;
  }
  // One of each first, unmeasured: the first start of a program pays for the disk cache.
  StartMilliseconds(ownBurnlark, folder);
  StartMilliseconds(ownBare, folder);
  std::vector<double> product, yardstick, ratio;
  for (int run = 0; run < runs; ++run) {
    // Taking turns spreads a slow change in the machine's load over both programs.
    const double a = StartMilliseconds(ownBurnlark, folder);
    const double b = StartMilliseconds(ownBare, folder);
    if (a < 0 || b < 0) {
      std::printf("start-up: run %d did not start\n", run + 1);
      return false;
    }
    product.push_back(a);
    yardstick.push_back(b);
    // Each ratio compares neighbouring starts: 120 ms against 100 ms gives 1.2.
    ratio.push_back(a / b);
  }
  std::printf("\n== Start-up, process start to the window waiting for input, %d interleaved runs\n", runs);
  std::printf("   Burnlark: median %.0f ms (%.0f-%.0f)\n", Median(product),
              *std::min_element(product.begin(), product.end()), *std::max_element(product.begin(), product.end()));
  std::printf("   a bare dialog with the same template and manifest: median %.0f ms (%.0f-%.0f)\n", Median(yardstick),
              *std::min_element(yardstick.begin(), yardstick.end()),
              *std::max_element(yardstick.begin(), yardstick.end()));
  std::printf("   ratio: median %.3f (%.3f-%.3f)\n", Median(ratio), *std::min_element(ratio.begin(), ratio.end()),
              *std::max_element(ratio.begin(), ratio.end()));
  std::fflush(stdout);
  return true;
}
