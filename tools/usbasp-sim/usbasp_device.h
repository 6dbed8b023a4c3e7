// The USBasp as the host sees it: a control-endpoint-only USB device whose
// vendor requests it turns into ISP instructions for the target chip.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "avr_chip.h"
#include "sim_config.h"

namespace usbasp_sim {

constexpr uint16_t kVendorId = 0x16C0;
constexpr uint16_t kProductId = 0x05DC;
// Firmware from before the shared V-USB pair: avrdude finds it only to say "update the firmware".
constexpr uint16_t kOldVendorId = 0x03EB;
constexpr uint16_t kOldProductId = 0xC7B4;
constexpr const char* kManufacturer = "www.fischl.de";
constexpr const char* kProduct = "USBasp";
constexpr uint8_t kManufacturerIndex = 1;
constexpr uint8_t kProductIndex = 2;
constexpr uint8_t kSerialIndex = 3;
// Where the USBasps sit, as libusb numbers them: bus 1, the first at device 2 on
// every run (the k-th at k + 1), so a test can pick one with avrdude's
// -P usb:<bus>:<device>.
constexpr uint8_t kBusNumber = 1;
constexpr uint8_t kDeviceAddress = 2;

namespace req {
constexpr uint8_t Connect = 1;
constexpr uint8_t Disconnect = 2;
constexpr uint8_t Transmit = 3;
constexpr uint8_t ReadFlash = 4;
constexpr uint8_t EnableProg = 5;
constexpr uint8_t WriteFlash = 6;
constexpr uint8_t ReadEeprom = 7;
constexpr uint8_t WriteEeprom = 8;
constexpr uint8_t SetLongAddress = 9;
constexpr uint8_t SetIspSck = 10;
constexpr uint8_t GetCapabilities = 127;
}  // namespace req

constexpr uint8_t kBlockFirst = 1;
constexpr uint8_t kBlockLast = 2;

// Where the WRITEFLASH wIndex keeps its fields: page size in bits 0-7 and 12-15,
// block flags in bits 8-11.
constexpr uint32_t pageSizeOf(uint16_t w_index) { return (w_index & 0x00FFu) | ((w_index & 0xF000u) >> 4); }
constexpr uint8_t blockFlagsOf(uint16_t w_index) { return (w_index >> 8) & 0x0F; }

// Used in the request log so a trace reads without a table at hand.
const char* requestName(uint8_t request_type, uint8_t request);

// The SCK period in µs of a SETISPSCK option (avrdude's USBASP_ISP_SCK_*: 1 = 500 Hz
// up to 12 = 1.5 MHz). 0, "auto", and any option the firmware does not know give its
// default 375 kHz, as the original firmware does without the slow-clock jumper.
double sckPeriodUs(uint8_t option);

class UsbaspDevice {
 public:
  // A null target models a programmer whose ISP cable reaches no chip. A target with a
  // minimum SCK period runs from a slow clock: at a faster SCK it follows nothing that is
  // sent and answers nothing, so Programming Enable fails.
  // An empty serial number is none at all (iSerialNumber 0), as the common 2011
  // firmware has it.
  explicit UsbaspDevice(std::unique_ptr<AvrChip> target, double min_sck_us = 0, std::string serial = "");

  // After this many blocks of flash read, every request fails as on a device
  // that has gone from the bus. Negative: never.
  void UnplugAfterFlashReads(int blocks) { reads_before_unplug_ = blocks; }

  // libusb-0.1's usb_control_msg contract: bytes moved, or a negative errno.
  int control(uint8_t request_type, uint8_t request, uint16_t value, uint16_t index, uint8_t* data, int length);

  // Whether the request moves a block of flash or EEPROM, the transfers that
  // take a real USBasp's time.
  static bool movesMemory(uint8_t request_type, uint8_t request);

  AvrChip* target() { return target_.get(); }
  const std::string& serial() const { return serial_; }
  // The device descriptor's iSerialNumber: 0 when the device has no serial number.
  uint8_t serialIndex() const { return serial_.empty() ? 0 : kSerialIndex; }
  bool connected() const { return connected_; }
  // The SCK period the programmer drives now: the SETISPSCK option taken on at CONNECT.
  double sckPeriodNowUs() const { return sck_period_us_; }

 private:
  int vendorRequest(bool in, uint8_t request, uint16_t value, uint16_t index, uint8_t* data, int length);
  int standardRequest(bool in, uint8_t request, uint16_t value, uint8_t* data, int length);
  IspBytes spi(const IspBytes& cmd);
  uint32_t startAddress(uint16_t value) const;
  void readMemory(bool flash, uint16_t value, uint8_t* data, int length);
  void writeFlash(uint16_t value, uint16_t index, const uint8_t* data, int length);
  void writeEeprom(uint16_t value, const uint8_t* data, int length);

  std::unique_ptr<AvrChip> target_;
  double min_sck_us_;
  std::string serial_;
  uint8_t sck_option_ = 0;
  double sck_period_us_ = sckPeriodUs(0);
  bool connected_ = false;
  int reads_before_unplug_ = -1;
  bool unplugged_ = false;
  uint32_t long_address_ = 0;
  bool use_long_address_ = false;
  uint32_t page_bytes_left_ = 0;
};

// The device the environment asks for (fault and chip applied). Null when the
// settings are unusable or no programmer is supposed to be plugged in.
std::unique_ptr<UsbaspDevice> makeDevice(const SimConfig& config);

}  // namespace usbasp_sim
