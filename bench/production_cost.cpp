/*
 * Times what ProductionLine does around a write, with no run in between: Prepare and Finish are
 * called directly on random images of 8192 and 512 bytes. A first pass takes one chip at a time
 * and times the two calls apart; a second keeps earlier chips open on three programmer names while
 * the next is prepared. Both passes use the same folder and config.ini. Figures are printed once
 * both are through; a refusal or failed booking ends the benchmark with false.
 */
#include "production_cost.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/production_line.h"
#include "driver/dialog_driver.h"
#include "driver/intel_hex.h"

namespace {

// An ATmega8's worth: 8 KB of program, 512 bytes of EEPROM with room for the serial at 0x10.
const char kConfig[] =
    "[MCUType]\r\nMCUTypeString=m8\r\nLastMCUType=m8\r\n[Production]\r\nEnabled=1\r\nSound=0\r\n"
    "SerialEnabled=1\r\nSerialAddress=0x10\r\nSerialFormat=LE2\r\nSerialNext=1000\r\nSerialStep=1\r\n";

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

bool ProductionCostBenchmark(int chips) {
  const std::string folder = driver::MakeTestFolder("bench-production");
  if (folder.empty()) return false;
  driver::WriteFileBytes(folder + "\\config.ini", kConfig);
  driver::WriteFileBytes(folder + "\\a.hex", driver::IntelHex(driver::RandomBytes(8192, 51)));
  std::string eeprom = driver::RandomBytes(512, 52);
  // The configured serial address is 0x10; these two bytes read as erased instead of holding
  // random data.
  eeprom[0x10] = eeprom[0x11] = '\xFF';
  driver::WriteFileBytes(folder + "\\b.hex", driver::IntelHex(eeprom));

  std::vector<double> prepare, finish;
  {
    ProductionLine line(folder, folder + "\\config.ini");
    line.Load();
    const line::WriteRequest request{"m8", folder + "\\a.hex", folder + "\\b.hex", 2};
    // One booking serves each chip of this pass: the 3000 ms are only a number to record, as
    // nothing here waits that long.
    line::RunBooking booking;
    booking.result = production::RunResult::Succeeded;
    booking.exitStatus = 0;
    booking.milliseconds = 3000;
    for (int chip = 0; chip < chips; ++chip) {
      const auto start = std::chrono::steady_clock::now();
      const ProductionLine::Preparation prepared = line.Prepare(request);
      // One clock reading ends the first figure and starts the second, so the total has no gap.
      const auto prepared_at = std::chrono::steady_clock::now();
      if (!prepared.refusal.empty() || !prepared.serial) {
        std::printf("production: chip %d was refused\n", chip + 1);
        return false;
      }
      if (!line.Finish(booking).empty()) {
        std::printf("production: chip %d could not be booked\n", chip + 1);
        return false;
      }
      prepare.push_back(Milliseconds(prepared_at - start));
      finish.push_back(Milliseconds(std::chrono::steady_clock::now() - prepared_at));
    }
  }
  // Three USBasps: each chip is prepared while the two before it still run,
  // so the waiting file holds three lines and the book three serials in flight.
  std::vector<double> overlapped;
  {
    ProductionLine line(folder, folder + "\\config.ini");
    line.Load();
    const char* const usbasps[] = {"SIM0001", "SIM0002", "SIM0003"};
    line::RunBooking booking;
    booking.result = production::RunResult::Succeeded;
    booking.exitStatus = 0;
    booking.milliseconds = 3000;
    // Two more chips than asked for: chips 0 and 1 only fill the line, which leaves `chips`
    // figures. The last two prepared stay unbooked.
    for (int chip = 0; chip < chips + 2; ++chip) {
      line::WriteRequest request{"m8", folder + "\\a.hex", folder + "\\b.hex", 2};
      request.usbasp = usbasps[chip % 3];
      const auto start = std::chrono::steady_clock::now();
      const ProductionLine::Preparation prepared = line.Prepare(request);
      if (!prepared.refusal.empty() || !prepared.serial) {
        std::printf("production: chip %d on %s was refused\n", chip + 1, request.usbasp.c_str());
        return false;
      }
      double took = Milliseconds(std::chrono::steady_clock::now() - start);
      if (chip >= 2) {
        // Chip 2's turn books chip 0 on SIM0001, so that name is free again when chip 3 is
        // prepared on it.
        booking.usbasp = usbasps[(chip - 2) % 3];
        const auto finishing = std::chrono::steady_clock::now();
        if (!line.Finish(booking).empty()) return false;
        took += Milliseconds(std::chrono::steady_clock::now() - finishing);
        overlapped.push_back(took);
      }
    }
  }
  // Gives median, lowest and highest, in that order. It sorts its own copy and needs at least one
  // value; for an even count the upper middle one is taken, so 1, 2, 3, 4 gives 3.
  const auto stats = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return std::vector<double>{v[v.size() / 2], v.front(), v.back()};
  };
  std::vector<double> total(prepare.size());
  // Added chip by chip, since the median of the sums need not be the sum of the two medians.
  for (std::size_t i = 0; i < total.size(); ++i) total[i] = prepare[i] + finish[i];
  const auto p = stats(prepare), f = stats(finish), t = stats(total);
  std::printf("\n== Production's own cost per chip (8 KB program, 512 B EEPROM with a serial), %d chips\n", chips);
  std::printf("   before the run (hashes, serial image, mark flushed): median %.1f ms (%.1f-%.1f)\n", p[0], p[1], p[2]);
  std::printf("   after the run (hash again, booking flushed, log line): median %.1f ms (%.1f-%.1f)\n", f[0], f[1],
              f[2]);
  std::printf("   in all: median %.1f ms (%.1f-%.1f)\n", t[0], t[1], t[2]);
  const auto o = stats(overlapped);
  std::printf("   three USBasps, two runs always under way: median %.1f ms (%.1f-%.1f) a chip\n", o[0], o[1], o[2]);
  std::fflush(stdout);
  return true;
}
