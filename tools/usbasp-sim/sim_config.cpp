#include "sim_config.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace usbasp_sim {

namespace {

const char* const kSocketSettings[] = {"USBASP_SIM_CHIP",       "USBASP_SIM_STATE_DIR", "USBASP_SIM_FAULT",
                                       "USBASP_SIM_MIN_SCK_US", "USBASP_SIM_SERIAL",    "USBASP_SIM_TRANSFER_MS"};
const char* const kAllSettings[] = {
    "USBASP_SIM_CHIP",     "USBASP_SIM_STATE_DIR", "USBASP_SIM_FAULT",    "USBASP_SIM_MIN_SCK_US",
    "USBASP_SIM_SERIAL",   "USBASP_SIM_LOG",       "USBASP_SIM_SOCKET",   "USBASP_SIM_SOCKET_2",
    "USBASP_SIM_SOCKET_3", "USBASP_SIM_SOCKET_4",  "USBASP_SIM_SOCKET_5", "USBASP_SIM_SOCKET_6",
    "USBASP_SIM_SOCKET_7", "USBASP_SIM_SOCKET_8",  "USBASP_SIM_LOCK_DIR", "USBASP_SIM_TRANSFER_MS"};

const char* find(const Settings& s, const char* name) {
  const auto it = s.find(name);
  return it == s.end() ? nullptr : it->second.c_str();
}

// A plain decimal number, "32" or "31.25".
bool parseDecimal(std::string_view text, double& value) {
  value = 0;
  bool digits = false;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, digits = true) value = value * 10 + (text[i] - '0');
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10, digits = true)
      value += (text[i] - '0') * scale;
  }
  return digits && i == text.size();
}

}  // namespace

SimConfig parseSettings(const Settings& settings) {
  SimConfig c;
  const char* chip = find(settings, "USBASP_SIM_CHIP");
  const std::string_view chip_name = (chip && *chip) ? chip : "m8";
  c.chip = findChipModel(chip_name);
  if (!c.chip) {
    std::string known;
    for (const ChipModel& m : chipModels()) known += std::string(known.empty() ? "" : ", ") + m.id;
    c.error = "unknown USBASP_SIM_CHIP '" + std::string(chip_name) + "' (known: " + known + ")";
  }
  if (const char* dir = find(settings, "USBASP_SIM_STATE_DIR")) c.state_dir = dir;
  if (const char* log = find(settings, "USBASP_SIM_LOG")) c.log_path = log;

  const char* fault = find(settings, "USBASP_SIM_FAULT");
  const std::string_view f = fault ? fault : "";
  if (f.empty() || f == "none") {
    c.fault = Fault::None;
  } else if (f == "no-programmer") {
    c.fault = Fault::NoProgrammer;
  } else if (f == "no-target") {
    c.fault = Fault::NoTarget;
  } else if (f == "wrong-signature") {
    c.fault = Fault::WrongSignature;
  } else if (f == "invalid-signature") {
    c.fault = Fault::InvalidSignature;
  } else if (f == "loose-contact") {
    c.fault = Fault::LooseContact;
  } else if (f == "old-ids") {
    c.fault = Fault::OldIds;
  } else if (f == "unplugged-mid-read") {
    c.fault = Fault::UnpluggedMidRead;
  } else if (c.error.empty()) {
    c.error = "unknown USBASP_SIM_FAULT '" + std::string(f) +
              "' (known: no-programmer, no-target, wrong-signature, invalid-signature, loose-contact, old-ids, "
              "unplugged-mid-read)";
  }

  const char* min_sck = find(settings, "USBASP_SIM_MIN_SCK_US");
  if (min_sck && *min_sck && !parseDecimal(min_sck, c.min_sck_us) && c.error.empty())
    c.error = "USBASP_SIM_MIN_SCK_US '" + std::string(min_sck) + "' is no number of microseconds";
  const char* transfer = find(settings, "USBASP_SIM_TRANSFER_MS");
  if (transfer && *transfer && !parseDecimal(transfer, c.transfer_ms) && c.error.empty())
    c.error = "USBASP_SIM_TRANSFER_MS '" + std::string(transfer) + "' is no number of milliseconds";

  // A string descriptor holds at most 126 UTF-16 units; avrdude prints the serial
  // number and matches -P against it, so only printable ASCII makes sense.
  if (const char* serial = find(settings, "USBASP_SIM_SERIAL")) {
    const std::string_view text = serial;
    const bool printable = std::all_of(text.begin(), text.end(), [](char ch) { return ch > ' ' && ch <= '~'; });
    if (text.size() <= 126 && printable)
      c.serial = text;
    else if (c.error.empty())
      c.error = "USBASP_SIM_SERIAL '" + std::string(text) + "' is not up to 126 printable ASCII characters";
  }
  return c;
}

SimConfig parseConfig(const char* chip, const char* state_dir, const char* fault, const char* log_path) {
  Settings s;
  if (chip) s["USBASP_SIM_CHIP"] = chip;
  if (state_dir) s["USBASP_SIM_STATE_DIR"] = state_dir;
  if (fault) s["USBASP_SIM_FAULT"] = fault;
  if (log_path) s["USBASP_SIM_LOG"] = log_path;
  return parseSettings(s);
}

bool isSocketSetting(const std::string& name) {
  for (const char* n : kSocketSettings)
    if (name == n) return true;
  return false;
}

bool applySocketFile(const std::string& path, Settings& settings, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return true;
  Settings read;
  std::string line;
  bool ok = true;
  int c = 0;
  while (ok && c != EOF) {
    line.clear();
    while ((c = std::fgetc(f)) != EOF && c != '\n') line += static_cast<char>(c);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::size_t eq = line.find('=');
    const std::string name = line.substr(0, eq);
    if (eq == std::string::npos || !isSocketSetting(name)) {
      error = "socket file " + path + ": '" + line + "' is not one of ";
      for (const char* n : kSocketSettings) error += std::string(n) + ", ";
      error.replace(error.size() - 2, 2, " = value");
      ok = false;
    } else {
      read[name] = line.substr(eq + 1);
    }
  }
  std::fclose(f);
  if (!ok) return false;
  for (auto& [name, value] : read) settings[name] = value;
  return true;
}

Settings environmentSettings() {
  Settings settings;
  for (const char* name : kAllSettings)
    if (const char* value = std::getenv(name)) settings[name] = value;
  return settings;
}

SimConfig configFromEnvironment() { return configFromSettings(environmentSettings()); }

SimConfig configFromSettings(Settings settings) {
  std::string socket_error;
  const char* socket = find(settings, "USBASP_SIM_SOCKET");
  const bool socket_ok = !socket || !*socket || applySocketFile(socket, settings, socket_error);
  SimConfig config = parseSettings(settings);
  if (!socket_ok) config.error = socket_error;
  return config;
}

BusConfig busFromSettings(Settings settings) {
  BusConfig bus;
  if (const char* lock_dir = find(settings, "USBASP_SIM_LOCK_DIR")) bus.lock_dir = lock_dir;
  bus.slots.push_back({2, configFromSettings(settings)});
  bus.log_path = bus.slots[0].config.log_path;
  for (int k = 2; k <= kMaxUsbasps; ++k) {
    const char* socket = find(settings, ("USBASP_SIM_SOCKET_" + std::to_string(k)).c_str());
    if (!socket || !*socket) continue;
    Settings own = {{"USBASP_SIM_SERIAL", "SIM000" + std::to_string(k)}};
    std::string socket_error;
    const bool socket_ok = applySocketFile(socket, own, socket_error);
    SimConfig config = parseSettings(own);
    if (!socket_ok) config.error = socket_error;
    bus.slots.push_back({k + 1, std::move(config)});
  }
  for (const BusSlot& slot : bus.slots) {
    if (slot.config.error.empty() || !bus.error.empty()) continue;
    bus.error =
        slot.address == 2 ? slot.config.error : "USBasp " + std::to_string(slot.address - 1) + ": " + slot.config.error;
  }
  return bus;
}

std::string lockFileName(int address) { return "usbasp-1-" + std::to_string(address) + ".lock"; }

}  // namespace usbasp_sim
