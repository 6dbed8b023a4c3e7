// The [Production] section of config.ini, read from and written to its texts.
// Reading never fails: a missing or malformed key is off or 0, and only a run
// that would write a serial needs its serial keys right.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fuses/production_fuses.h"
#include "production/serial_book.h"
#include "production/serial_number.h"
#include "settings/setting_value.h"

namespace production {

inline constexpr char kSectionProduction[] = "Production";
inline constexpr char kKeyEnabled[] = "Enabled";
inline constexpr char kKeySound[] = "Sound";
inline constexpr char kKeyAuto[] = "Auto";
inline constexpr char kKeySerialEnabled[] = "SerialEnabled";
inline constexpr char kKeySerialAddress[] = "SerialAddress";
inline constexpr char kKeySerialFormat[] = "SerialFormat";
inline constexpr char kKeySerialNext[] = "SerialNext";
inline constexpr char kKeySerialStep[] = "SerialStep";
inline constexpr char kKeySerialInFlight[] = "SerialInFlight";
inline constexpr char kKeyWriteFuses[] = "WriteFuses";
inline constexpr char kKeyFuses[] = "Fuses";
inline constexpr char kKeyLockAfter[] = "LockAfter";
inline constexpr char kKeyLockValue[] = "LockValue";
inline constexpr char kKeySucceeded[] = "Succeeded";
inline constexpr char kKeyFailed[] = "Failed";

struct ProductionSettings {
  bool enabled = false;
  bool sound = false;
  bool autoNext = false;  // Auto: write the next chip once it is in the socket
  bool serialEnabled = false;
  std::uint32_t serialAddress = 0;  // at most 0xFFFF
  SerialFormat serialFormat{SerialEncoding::LowByteFirst, 2};
  SerialBook serial;        // SerialNext, SerialStep, SerialInFlight
  bool writeFuses = false;  // WriteFuses: the Fuses into every chip
  // Fuses as written, kept whole even when it is no list, and what it gives:
  // the part the values were stored for (empty in an earlier version's value) and the list.
  std::string fusesText;
  std::string fusesPart;
  std::vector<fuses::FuseSetting> fuses;
  bool lockAfter = false;  // LockAfter: LockValue into every chip, last
  // LockValue as written, and the byte it gives: LB1 and LB2 (no reading, no writing) by default.
  std::string lockValueText = "0xFC";
  std::uint8_t lockValue = 0xFC;
  std::uint64_t succeeded = 0;
  std::uint64_t failed = 0;
};

enum class SettingFault { Missing, Malformed };

struct SettingError {
  const char* key;  // one of the kKey constants
  SettingFault fault;
  std::string value;  // as read, for the message
};

struct ProductionSettingsRead {
  ProductionSettings settings;
  // With SerialEnabled=1, the first serial key that cannot be used, in the
  // order SerialAddress, SerialFormat, SerialNext, SerialStep, SerialInFlight:
  // a run must not start. SerialStep may be missing (1); SerialInFlight is
  // empty when no run is under way. Serials off: always empty.
  std::optional<SettingError> serialError;
  // The first of SerialNext, SerialStep and SerialInFlight that cannot be
  // read, serials on or off: a book read with it must not be written back,
  // or the default in its place would overwrite what the user wrote.
  std::optional<SettingError> bookError;
  // With WriteFuses=1, a Fuses that is missing or no list; with LockAfter=1, a
  // LockValue that is no byte: a run must not start.
  std::optional<SettingError> fuseError;
};

// The value of `key` in [Production] as config.ini gives it; "" for a missing key.
using SettingValueReader = std::function<std::string(const char* key)>;

// Flags are on only for "1". Numbers are ASCII decimal; SerialAddress may be
// hex with "0x". Blanks around a value and a "; comment" after it are passed over.
ProductionSettingsRead ReadProductionSettings(const SettingValueReader& value);

using SettingValue = settings::SettingValue;

// Every key with its text, in the order the guide lists them; reading them back gives `settings` again.
std::vector<SettingValue> ProductionSettingValues(const ProductionSettings& settings);

// Only the keys a run changes: SerialNext, SerialStep and SerialInFlight ("" for no mark).
std::vector<SettingValue> SerialBookValues(const SerialBook& book);

// Only Succeeded and Failed.
std::vector<SettingValue> CountValues(std::uint64_t succeeded, std::uint64_t failed);

// "0x10": how SerialAddress is written back.
std::string SerialAddressText(std::uint32_t address);

}  // namespace production
