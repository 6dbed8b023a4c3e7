/*
 * Turns the section's texts into a ProductionSettings and back. The reader fetches each key
 * through a callback, keeps defaults where a text cannot be used, and records faults beside the
 * settings instead of stopping. The flags are read before the values that depend on them, because
 * they decide whether a bad value counts as an error. The writer builds its list partly from
 * SerialBookValues and CountValues, which a caller can also use alone to save just those keys.
 */
#include "production/production_settings.h"

#include <limits>
#include <string_view>

#include "base/number_text.h"
#include "fuses/fuse_command.h"
#include "settings/meaningful_value.h"

namespace production {

namespace {

constexpr std::uint64_t kAnyNumber = std::numeric_limits<std::uint64_t>::max();

using settings::MeaningfulValue;

std::string FlagText(bool on) { return on ? "1" : "0"; }

}  // namespace

ProductionSettingsRead ReadProductionSettings(const SettingValueReader& value) {
  ProductionSettingsRead read;
  ProductionSettings& s = read.settings;
  // Anything but "1" is off, including a missing key.
  const auto flag = [&value](const char* key) { return MeaningfulValue(value(key)) == "1"; };
  s.enabled = flag(kKeyEnabled);
  s.sound = flag(kKeySound);
  s.autoNext = flag(kKeyAuto);
  s.serialEnabled = flag(kKeySerialEnabled);
  // A count that cannot be read becomes 0 and is not reported.
  s.succeeded = numtext::ParseDecimal(MeaningfulValue(value(kKeySucceeded)), kAnyNumber).value_or(0);
  s.failed = numtext::ParseDecimal(MeaningfulValue(value(kKeyFailed)), kAnyNumber).value_or(0);

  // Each serial key: its value when good; otherwise the default and, the first time, the error.
  // `bookKey`: one of the serial book's keys, which a run writes back.
  const auto serialKey = [&](const char* key, bool mayBeMissing, bool bookKey, const auto& parse, auto& target) {
    // Kept in a named string because `text` is a view that needs its source alive; the error also
    // carries it unaltered.
    const std::string raw = value(key);
    const std::string_view text = MeaningfulValue(raw);
    // The target keeps the default from its struct: step its own default, inFlight no mark.
    if (text.empty() && mayBeMissing) return;
    if (const auto parsed = parse(text)) {
      target = *parsed;
      return;
    }
    const SettingError error{key, text.empty() ? SettingFault::Missing : SettingFault::Malformed, raw};
    // Only the first fault is kept, so the order of the serialKey calls below decides which key is
    // reported. serialEnabled has to be read before them.
    if (s.serialEnabled && !read.serialError) read.serialError = error;
    if (bookKey && !read.bookError) read.bookError = error;
  };
  serialKey(
      kKeySerialAddress, false, false, [](std::string_view t) { return numtext::ParseHexOrDecimal(t, 0xFFFF); },
      s.serialAddress);
  serialKey(kKeySerialFormat, false, false, ParseSerialFormat, s.serialFormat);
  serialKey(
      kKeySerialNext, false, true, [](std::string_view t) { return numtext::ParseDecimal(t, kAnyNumber); },
      s.serial.next);
  // A step of 0 would give every chip the same serial.
  serialKey(
      kKeySerialStep, true, true,
      [](std::string_view t) {
        const auto step = numtext::ParseDecimal(t, kAnyNumber);
        // "0" parses as a number but is turned into nullopt here, so it is reported as Malformed
        // and the default step stays.
        return step && *step > 0 ? step : std::nullopt;
      },
      s.serial.step);
  serialKey(
      kKeySerialInFlight, true, true, [](std::string_view t) { return numtext::ParseDecimal(t, kAnyNumber); },
      s.serial.inFlight);

  s.writeFuses = flag(kKeyWriteFuses);
  s.lockAfter = flag(kKeyLockAfter);
  const auto fuseError = [&](const char* key, std::string_view text, const std::string& raw) {
    if (!read.fuseError) {
      read.fuseError = SettingError{key, text.empty() ? SettingFault::Missing : SettingFault::Malformed, raw};
    }
  };
  const std::string fusesRaw = value(kKeyFuses);
  s.fusesText = std::string(MeaningfulValue(fusesRaw));
  // Parsed even with writeFuses off, so a stored list is still available; only the error depends
  // on the flag.
  if (auto stored = fuses::ParseProductionFuses(s.fusesText)) {
    s.fusesPart = std::move(stored->part);
    s.fuses = std::move(stored->fuses);
  } else if (s.writeFuses) {
    fuseError(kKeyFuses, s.fusesText, fusesRaw);
  }
  const std::string lockRaw = value(kKeyLockValue);
  const std::string_view lockText = MeaningfulValue(lockRaw);
  // With no value the default text stays, so the parse below works on "0xFC".
  if (!lockText.empty()) s.lockValueText = std::string(lockText);
  if (const auto lock = fuses::ParseByte(s.lockValueText)) {
    s.lockValue = *lock;
  } else if (s.lockAfter) {
    fuseError(kKeyLockValue, lockText, lockRaw);
  }
  return read;
}

std::vector<SettingValue> ProductionSettingValues(const ProductionSettings& settings) {
  std::vector<SettingValue> values = {
      {kKeyEnabled, FlagText(settings.enabled)},
      {kKeySound, FlagText(settings.sound)},
      {kKeyAuto, FlagText(settings.autoNext)},
      {kKeySerialEnabled, FlagText(settings.serialEnabled)},
      {kKeySerialAddress, SerialAddressText(settings.serialAddress)},
      {kKeySerialFormat, SerialFormatText(settings.serialFormat)},
  };
  for (SettingValue& v : SerialBookValues(settings.serial)) values.push_back(std::move(v));
  values.push_back({kKeyWriteFuses, FlagText(settings.writeFuses)});
  // Writes the text as it was read, not the parsed list, so a value that did not parse survives a
  // save.
  values.push_back({kKeyFuses, settings.fusesText});
  values.push_back({kKeyLockAfter, FlagText(settings.lockAfter)});
  values.push_back({kKeyLockValue, settings.lockValueText});
  for (SettingValue& v : CountValues(settings.succeeded, settings.failed)) values.push_back(std::move(v));
  return values;
}

// No serial in flight is written as an empty value, which the reader accepts as no mark.
std::vector<SettingValue> SerialBookValues(const SerialBook& book) {
  return {{kKeySerialNext, numtext::Decimal(book.next)},
          {kKeySerialStep, numtext::Decimal(book.step)},
          {kKeySerialInFlight, book.inFlight ? numtext::Decimal(*book.inFlight) : std::string()}};
}

std::vector<SettingValue> CountValues(std::uint64_t succeeded, std::uint64_t failed) {
  return {{kKeySucceeded, numtext::Decimal(succeeded)}, {kKeyFailed, numtext::Decimal(failed)}};
}

// The prefix is needed for reading back: 16 written as a bare "10" would be taken as decimal ten.
std::string SerialAddressText(std::uint32_t address) { return "0x" + numtext::Hex(address, 2); }

}  // namespace production
