#include "avr_chip.h"

#include <algorithm>
#include <cctype>

#include "state_files.h"

namespace usbasp_sim {

namespace {

constexpr uint8_t kErased = 0xFF;

bool sameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

const std::vector<ChipModel>& chipModels() {
  // Factory fuses and bit positions from the datasheets. Calibration values
  // differ per chip; these are merely plausible. Ids are avrdude's -p names,
  // so "2313" is the AT90S2313, as avrdude takes it.
  static const std::vector<ChipModel> models = {
      {"m8",
       "ATmega8",
       {0x1E, 0x93, 0x07},
       {0xA9, 0xAD, 0xA8, 0xA4},
       8192,
       64,
       512,
       0,
       0xE1,
       0xD9,
       0xFF,
       0x00,
       0x3F,
       /*spien*/ 0x20,
       /*eesave*/ 0x08,
       /*rstdisbl*/ 0x80,
       /*poll*/ false,
       /*fuses*/ true,
       /*lock_in_byte1*/ false},
      {"t2313",
       "ATtiny2313",
       {0x1E, 0x91, 0x0A},
       {0x5C, 0x63},
       2048,
       32,
       128,
       4,
       0x64,
       0xDF,
       0xFF,
       0x01,
       0x03,
       /*spien*/ 0x20,
       /*eesave*/ 0x40,
       /*dwen|rstdisbl*/ 0x81,
       /*poll*/ true,
       /*fuses*/ true,
       /*lock_in_byte1*/ false},
      {"2313",
       "AT90S2313",
       {0x1E, 0x91, 0x01},
       {},
       2048,
       0,
       128,
       0,
       0xFF,
       0xFF,
       0xFF,
       0x00,
       0x03,
       0,
       0,
       0,
       /*poll*/ false,
       /*fuses*/ false,
       /*lock_in_byte1*/ true},
  };
  return models;
}

const ChipModel* findChipModel(std::string_view name) {
  for (const ChipModel& m : chipModels())
    if (sameNoCase(name, m.id) || sameNoCase(name, m.name)) return &m;
  return nullptr;
}

AvrChip::AvrChip(ChipModel model, std::string state_dir) : model_(std::move(model)), state_dir_(std::move(state_dir)) {
  flash_ = loadStateFile(state_dir_, "flash.bin", std::vector<uint8_t>(model_.flash_size, kErased));
  eeprom_ = loadStateFile(state_dir_, "eeprom.bin", std::vector<uint8_t>(model_.eeprom_size, kErased));
  const std::vector<uint8_t> f =
      loadStateFile(state_dir_, "fuses.bin", {model_.low_default, model_.high_default, model_.ext_default, kErased});
  fuses_ = {f[0], f[1], static_cast<uint8_t>(f[2] | ~model_.ext_used), static_cast<uint8_t>(f[3] | ~model_.lock_used)};
  clearPageBuffers();
}

void AvrChip::clearPageBuffers() {
  page_buffer_.assign(model_.flash_page, kErased);  // empty for byte-wise parts
  eeprom_buffer_.assign(model_.eeprom_page, kErased);
  eeprom_buffer_loaded_.assign(model_.eeprom_page, false);
}

void AvrChip::setReset(bool held) {
  // Every CONNECT pulses RESET, and fuses take effect at reset: a programmed
  // RSTDISBL or DWEN shuts ISP out from then on.
  if (held) isp_dead_ = (fuses_.high & model_.high_isp_killers) != model_.high_isp_killers;
  reset_held_ = held;
  enabled_ = false;
  clearPageBuffers();
}

IspBytes AvrChip::transmit(const IspBytes& c) {
  // Out of reset, or before Programming Enable synchronises, nothing drives MISO.
  if (!reset_held_ || isp_dead_) return {0, 0, 0, 0};
  // The target echoes each byte one byte later; reads replace the last echo with data.
  const IspBytes echo = {0, c[0], c[1], c[2]};
  auto answer = [&](uint8_t out) { return IspBytes{0, c[0], c[1], out}; };

  if (c[0] == 0xAC && c[1] == 0x53) {
    enabled_ = true;
    return echo;
  }
  if (!enabled_) return {0, 0, 0, 0};

  const uint32_t addr16 = (uint32_t(c[1]) << 8) | c[2];
  switch (c[0]) {
    case 0xAC:
      if ((c[1] & 0xE0) == 0x80) {
        chipErase();
      } else {
        writeFuseOrLock(c[1], c[3]);
      }
      return echo;
    case 0x20:
    case 0x28: {
      const uint32_t w = addr16 & flashWordMask();
      return answer(readsLocked() ? kErased : flash_[2 * w + (c[0] == 0x28)]);
    }
    case 0x40:
    case 0x48:
      if (pagedFlash()) {
        page_buffer_[2 * (addr16 & (pageWords() - 1)) + (c[0] == 0x48)] = c[3];
      } else if (!writesLocked()) {
        flash_[2 * (addr16 & flashWordMask()) + (c[0] == 0x48)] &= c[3];
        saveFlash();
      }
      return echo;
    case 0x4C:
      if (pagedFlash()) writeFlashPage(addr16 & flashWordMask());
      return echo;
    case 0xA0:
      return answer(readsLocked() ? kErased : eeprom_[addr16 & (model_.eeprom_size - 1)]);
    case 0xC0:
      if (!writesLocked()) {
        eeprom_[addr16 & (model_.eeprom_size - 1)] = c[3];
        saveEeprom();
      }
      return echo;
    case 0xC1:
      if (model_.eeprom_page) {
        const uint32_t i = c[2] & (model_.eeprom_page - 1);
        eeprom_buffer_[i] = c[3];
        eeprom_buffer_loaded_[i] = true;
      }
      return echo;
    case 0xC2:
      if (model_.eeprom_page) writeEepromPage(addr16 & (model_.eeprom_size - 1));
      return echo;
    case 0x30: {
      const uint32_t i = c[2] & 0x03;
      return answer(i < 3 ? model_.signature[i] : kErased);
    }
    case 0x38: {
      const uint32_t i = c[2];
      return answer(i < model_.calibration.size() ? model_.calibration[i] : kErased);
    }
    case 0x50:
    case 0x58: {
      bool known = false;
      const uint8_t v = readFuseOrLock(c[0], c[1], known);
      if (known && model_.loose_contact && (fuse_reads_++ & 1)) return answer(static_cast<uint8_t>(v ^ 0x01));
      return known ? answer(v) : echo;
    }
    case 0xF0:
      // Every write here completes instantly, so the part is never busy.
      return model_.has_poll ? answer(0x00) : echo;
    default:
      return echo;
  }
}

uint8_t AvrChip::readFuseOrLock(uint8_t b0, uint8_t b1, bool& known) const {
  known = model_.has_fuses;
  if (!known) return 0;
  if (b0 == 0x50 && b1 == 0x00) return fuses_.low;
  if (b0 == 0x58 && b1 == 0x08) return fuses_.high;
  if (b0 == 0x58 && b1 == 0x00) return fuses_.lock;
  if (b0 == 0x50 && b1 == 0x08 && model_.ext_used) return fuses_.ext;
  known = false;
  return 0;
}

void AvrChip::writeFuseOrLock(uint8_t b1, uint8_t value) {
  if (model_.lock_in_byte1) {
    // 111x x21x: LB2 in bit 2, LB1 in bit 1.
    if ((b1 & 0xE0) != 0xE0) return;
    value = static_cast<uint8_t>(0xFC | ((b1 >> 1) & 0x03));
  }
  if ((b1 & 0xE0) == 0xE0) {
    // Lock bits only ever get programmed; chip erase is the way back.
    fuses_.lock &= static_cast<uint8_t>(value | ~model_.lock_used);
    saveFuses();
    return;
  }
  // Lock mode 2 and up freezes the fuses too.
  if (!model_.has_fuses || writesLocked()) return;
  switch (b1) {
    case 0xA0:
      fuses_.low = value;
      break;
    case 0xA8:
      fuses_.high = static_cast<uint8_t>((value & ~model_.high_spien) | (fuses_.high & model_.high_spien));
      break;
    case 0xA4:
      if (!model_.ext_used) return;
      fuses_.ext = static_cast<uint8_t>(value | ~model_.ext_used);
      break;
    default:
      return;
  }
  saveFuses();
}

void AvrChip::chipErase() {
  std::fill(flash_.begin(), flash_.end(), kErased);
  const bool eesave = model_.high_eesave && !(fuses_.high & model_.high_eesave);
  if (!eesave) std::fill(eeprom_.begin(), eeprom_.end(), kErased);
  fuses_.lock = kErased;
  clearPageBuffers();
  saveFlash();
  saveEeprom();
  saveFuses();
}

void AvrChip::writeFlashPage(uint32_t word_addr) {
  if (!writesLocked()) {
    const uint32_t base = (word_addr & ~(pageWords() - 1)) * 2;
    // Programming can only clear bits; a page that was not erased keeps its zeros.
    for (uint32_t i = 0; i < model_.flash_page; ++i) flash_[base + i] &= page_buffer_[i];
    saveFlash();
  }
  std::fill(page_buffer_.begin(), page_buffer_.end(), kErased);
}

void AvrChip::writeEepromPage(uint32_t addr) {
  if (!writesLocked()) {
    const uint32_t base = addr & ~(model_.eeprom_page - 1);
    for (uint32_t i = 0; i < model_.eeprom_page; ++i)
      if (eeprom_buffer_loaded_[i]) eeprom_[base + i] = eeprom_buffer_[i];
    saveEeprom();
  }
  std::fill(eeprom_buffer_loaded_.begin(), eeprom_buffer_loaded_.end(), false);
}

void AvrChip::saveFlash() { save("flash.bin", flash_); }
void AvrChip::saveEeprom() { save("eeprom.bin", eeprom_); }
void AvrChip::saveFuses() { save("fuses.bin", {fuses_.low, fuses_.high, fuses_.ext, fuses_.lock}); }

void AvrChip::save(const char* file, const std::vector<uint8_t>& bytes) {
  std::string error;
  if (!saveStateFile(state_dir_, file, bytes, error)) persist_error_ = error;
}

}  // namespace usbasp_sim
