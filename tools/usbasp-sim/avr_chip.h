// A simulated AVR target that speaks the 4-byte serial (ISP) programming
// instruction set, as it would on the wires of a USBasp.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace usbasp_sim {

using IspBytes = std::array<uint8_t, 4>;

struct ChipModel {
  const char* id;  // avrdude's -p name
  const char* name;
  std::array<uint8_t, 3> signature;
  std::vector<uint8_t> calibration;
  uint32_t flash_size;  // bytes
  uint32_t flash_page;  // bytes; 0: each byte is programmed as it is loaded
  uint32_t eeprom_size;
  uint32_t eeprom_page;  // 0: no EEPROM page-load instructions
  uint8_t low_default;
  uint8_t high_default;
  uint8_t ext_default;
  uint8_t ext_used;            // extended fuse bits that exist (0: none)
  uint8_t lock_used;           // lock bits that exist
  uint8_t high_spien;          // SPIEN cannot be changed over ISP
  uint8_t high_eesave;         // programmed: chip erase keeps EEPROM
  uint8_t high_isp_killers;    // RSTDISBL/DWEN: programmed, ISP stops answering
  bool has_poll;               // understands Poll RDY/BSY (F0)
  bool has_fuses;              // fuse and lock bytes readable and fuses writable over ISP
  bool lock_in_byte1;          // older parts take the lock bits in the second ISP byte
  bool loose_contact = false;  // every second fuse or lock byte read comes back with bit 0 flipped
};

// Accepts avrdude ids and full names, case-insensitively ("m8", "ATmega8").
const ChipModel* findChipModel(std::string_view name);
const std::vector<ChipModel>& chipModels();

struct FuseBytes {
  uint8_t low, high, ext, lock;
};

class AvrChip {
 public:
  // An empty state_dir keeps everything in memory only.
  AvrChip(ChipModel model, std::string state_dir);

  // USBasp drives RESET low before talking ISP; releasing it ends programming mode.
  void setReset(bool held);
  IspBytes transmit(const IspBytes& cmd);

  const ChipModel& model() const { return model_; }
  const std::vector<uint8_t>& flash() const { return flash_; }
  const std::vector<uint8_t>& eeprom() const { return eeprom_; }
  FuseBytes fuses() const { return fuses_; }
  bool programmingEnabled() const { return enabled_; }
  // Last failure to persist state, empty when all writes reached the disk.
  const std::string& persistError() const { return persist_error_; }

 private:
  uint8_t readFuseOrLock(uint8_t b0, uint8_t b1, bool& known) const;
  void writeFuseOrLock(uint8_t b1, uint8_t value);
  bool writesLocked() const { return (fuses_.lock & 0x01) == 0; }
  bool readsLocked() const { return (fuses_.lock & 0x03) == 0; }
  uint32_t flashWordMask() const { return model_.flash_size / 2 - 1; }
  uint32_t pageWords() const { return model_.flash_page / 2; }
  bool pagedFlash() const { return model_.flash_page != 0; }

  void chipErase();
  void writeFlashPage(uint32_t word_addr);
  void writeEepromPage(uint32_t addr);
  void clearPageBuffers();

  void saveFlash();
  void saveEeprom();
  void saveFuses();
  void save(const char* file, const std::vector<uint8_t>& bytes);

  ChipModel model_;
  std::string state_dir_;
  std::vector<uint8_t> flash_;
  std::vector<uint8_t> eeprom_;
  FuseBytes fuses_;
  std::vector<uint8_t> page_buffer_;
  std::vector<uint8_t> eeprom_buffer_;
  std::vector<bool> eeprom_buffer_loaded_;
  uint32_t fuse_reads_ = 0;
  bool reset_held_ = false;
  bool enabled_ = false;
  bool isp_dead_ = false;
  std::string persist_error_;
};

}  // namespace usbasp_sim
