// What the USBASP_SIM_* settings ask the simulator to be: from the environment,
// and over it from the socket file that USBASP_SIM_SOCKET names, which a test
// rewrites between avrdude runs to change the chip on the cable.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "avr_chip.h"

namespace usbasp_sim {

// The serial number a simulated USBasp reports unless USBASP_SIM_SERIAL says otherwise.
inline constexpr const char* kDefaultSerial = "SIM0001";

// UnpluggedMidRead: the USBasp answers the first few blocks of a flash read,
// then nothing more, as when its cable is pulled halfway through a read.
enum class Fault {
  None,
  NoProgrammer,
  NoTarget,
  WrongSignature,
  InvalidSignature,
  LooseContact,
  OldIds,
  UnpluggedMidRead
};

struct SimConfig {
  const ChipModel* chip = nullptr;
  std::string state_dir;  // empty: memories live only as long as the process
  Fault fault = Fault::None;
  std::string log_path;  // empty: no request log
  // The chip answers only when the SCK period is at least this long: a chip
  // running from a slow clock. 0: any clock works.
  double min_sck_us = 0;
  // How long each transfer of memory (a block of flash or EEPROM read or
  // written) takes, as a real USBasp's SPI clock and the chip's programming
  // time make it last: the wall-clock time of a write without its CPU. 0: none.
  double transfer_ms = 0;
  // The USBasp's USB serial number, which avrdude 7.3's -P usb:<serial> matches;
  // empty: none, as the widespread firmware has.
  std::string serial = kDefaultSerial;
  // Non-empty when a setting is unusable; the programmer then stays off the bus
  // so a typo cannot pass for a working setup.
  std::string error;
};

// Settings by variable name ("USBASP_SIM_CHIP" -> "t2313"); a name that is not there is unset.
using Settings = std::map<std::string, std::string>;

SimConfig parseSettings(const Settings& settings);
// Null arguments mean the variable is unset.
SimConfig parseConfig(const char* chip, const char* state_dir, const char* fault, const char* log_path);

// The settings a socket file may hold: what is on the cable, not where the log goes.
bool isSocketSetting(const std::string& name);

// NAME=VALUE lines (CR LF or LF, '#' comments, blank lines skipped) of the socket file at
// `path`, over `settings`. A missing file changes nothing. False, with `error` set, for a
// line that is no NAME=VALUE or names anything but a socket setting.
bool applySocketFile(const std::string& path, Settings& settings, std::string& error);

// The USBASP_SIM_* variables of the environment.
Settings environmentSettings();

// `settings`, then over them the socket file named by their USBASP_SIM_SOCKET.
SimConfig configFromSettings(Settings settings);

// The environment, then the socket file named by USBASP_SIM_SOCKET.
SimConfig configFromEnvironment();

// Up to this many USBasps share the simulated bus.
inline constexpr int kMaxUsbasps = 8;

// One USBasp on the bus. The k-th sits at device address k + 1 on bus 1, so the
// first is device 2 as it always was, and unplugging one leaves the others' numbers.
struct BusSlot {
  int address = 0;
  SimConfig config;  // Fault::NoProgrammer: unplugged, absent from the list
};

struct BusConfig {
  // The first from the environment and USBASP_SIM_SOCKET; the k-th (2..8) only if
  // USBASP_SIM_SOCKET_k names its socket file, which alone sets it up over the defaults
  // (an erased m8 with no state folder and serial number SIM000k), so no chip folder
  // leaks from one USBasp to another.
  std::vector<BusSlot> slots;
  // Empty: any number of processes may open a USBasp at once (as libusbK shares it).
  // Otherwise an open takes usbasp-<bus>-<device>.lock in this folder, and a second
  // process's open of the same USBasp fails until the first closes it or exits, as
  // WinUSB allows one handle at a time.
  std::string lock_dir;
  std::string log_path;
  // The first unusable setting of any USBasp; the whole bus then stays empty.
  std::string error;
};

BusConfig busFromSettings(Settings settings);

// The lock file's name for the USBasp at `address`, inside BusConfig::lock_dir.
std::string lockFileName(int address);

}  // namespace usbasp_sim
