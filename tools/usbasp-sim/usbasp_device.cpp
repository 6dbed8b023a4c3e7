#include "usbasp_device.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace usbasp_sim {

namespace {

constexpr uint8_t kDirIn = 0x80;
constexpr uint8_t kTypeMask = 0x60;
constexpr uint8_t kTypeStandard = 0x00;
constexpr uint8_t kTypeVendor = 0x40;
constexpr uint8_t kGetDescriptor = 6;
// A stalled control endpoint, which is how libusb-0.1 reports a refused request.
constexpr int kStall = -EPIPE;

int reply(const uint8_t* src, int available, uint8_t* data, int length) {
  const int n = std::min(available, length);
  if (n > 0) std::memcpy(data, src, static_cast<size_t>(n));
  return n;
}

std::vector<uint8_t> stringDescriptor(const char* text) {
  std::vector<uint8_t> d = {0, 3};
  for (const char* p = text; *p; ++p) {
    d.push_back(static_cast<uint8_t>(*p));
    d.push_back(0);
  }
  d[0] = static_cast<uint8_t>(d.size());
  return d;
}

}  // namespace

const char* requestName(uint8_t request_type, uint8_t request) {
  if ((request_type & kTypeMask) == kTypeStandard) return request == kGetDescriptor ? "GET_DESCRIPTOR" : "STANDARD";
  if ((request_type & kTypeMask) != kTypeVendor) return "CLASS/RESERVED";
  switch (request) {
    case req::Connect:
      return "CONNECT";
    case req::Disconnect:
      return "DISCONNECT";
    case req::Transmit:
      return "TRANSMIT";
    case req::ReadFlash:
      return "READFLASH";
    case req::EnableProg:
      return "ENABLEPROG";
    case req::WriteFlash:
      return "WRITEFLASH";
    case req::ReadEeprom:
      return "READEEPROM";
    case req::WriteEeprom:
      return "WRITEEEPROM";
    case req::SetLongAddress:
      return "SETLONGADDRESS";
    case req::SetIspSck:
      return "SETISPSCK";
    case req::GetCapabilities:
      return "GETCAPABILITIES";
    default:
      return "UNKNOWN";
  }
}

double sckPeriodUs(uint8_t option) {
  // USBASP_ISP_SCK_0_5 (1) to USBASP_ISP_SCK_1500 (12), in Hz.
  static const double kHz[] = {500, 1000, 2000, 4000, 8000, 16000, 32000, 93750, 187500, 375000, 750000, 1500000};
  const double hz = (option >= 1 && option <= 12) ? kHz[option - 1] : 375000;
  return 1e6 / hz;
}

UsbaspDevice::UsbaspDevice(std::unique_ptr<AvrChip> target, double min_sck_us, std::string serial)
    : target_(std::move(target)), min_sck_us_(min_sck_us), serial_(std::move(serial)) {}

bool UsbaspDevice::movesMemory(uint8_t request_type, uint8_t request) {
  return (request_type & kTypeMask) == kTypeVendor && (request == req::ReadFlash || request == req::WriteFlash ||
                                                       request == req::ReadEeprom || request == req::WriteEeprom);
}

int UsbaspDevice::control(uint8_t request_type, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                          int length) {
  if (length < 0 || length > 0xFFFF || (length > 0 && !data)) return -EINVAL;
  if (unplugged_) return -ENODEV;
  const bool in = (request_type & kDirIn) != 0;
  switch (request_type & kTypeMask) {
    case kTypeVendor:
      return vendorRequest(in, request, value, index, data, length);
    case kTypeStandard:
      return standardRequest(in, request, value, data, length);
    default:
      return kStall;
  }
}

int UsbaspDevice::standardRequest(bool in, uint8_t request, uint16_t value, uint8_t* data, int length) {
  if (!in || request != kGetDescriptor) return kStall;
  const uint8_t type = value >> 8;
  const uint8_t index = value & 0xFF;
  std::vector<uint8_t> d;
  if (type == 1 && index == 0) {
    d = {18,
         1,
         0x10,
         0x01,
         0xFF,
         0,
         0,
         8,
         kVendorId & 0xFF,
         kVendorId >> 8,
         kProductId & 0xFF,
         kProductId >> 8,
         0x00,
         0x01,
         kManufacturerIndex,
         kProductIndex,
         serialIndex(),
         1};
  } else if (type == 2 && index == 0) {
    // One configuration, one interface, control endpoint only, bus powered.
    d = {9, 2, 18, 0, 1, 1, 0, 0x80, 25, 9, 4, 0, 0, 0, 0, 0, 0, 0};
  } else if (type == 3 && index == 0) {
    d = {4, 3, 0x09, 0x04};
  } else if (type == 3 && index == kManufacturerIndex) {
    d = stringDescriptor(kManufacturer);
  } else if (type == 3 && index == kProductIndex) {
    d = stringDescriptor(kProduct);
  } else if (type == 3 && index == kSerialIndex && !serial_.empty()) {
    d = stringDescriptor(serial_.c_str());
  } else {
    return kStall;
  }
  return reply(d.data(), static_cast<int>(d.size()), data, length);
}

int UsbaspDevice::vendorRequest(bool in, uint8_t request, uint16_t value, uint16_t index, uint8_t* data, int length) {
  const bool carries_data_out = request == req::WriteFlash || request == req::WriteEeprom;
  // The firmware only sends data back on IN and only takes it on the two write requests.
  if (carries_data_out ? in : (!in && length > 0)) return kStall;

  uint8_t answer[4] = {0, 0, 0, 0};
  int answer_len = 0;
  switch (request) {
    case req::Connect:
      // The firmware sets its SPI clock here, from the last SETISPSCK.
      sck_period_us_ = sckPeriodUs(sck_option_);
      connected_ = true;
      use_long_address_ = false;
      if (target_) target_->setReset(true);
      break;
    case req::Disconnect:
      if (target_) target_->setReset(false);
      connected_ = false;
      break;
    case req::Transmit: {
      const IspBytes a = spi({uint8_t(value & 0xFF), uint8_t(value >> 8), uint8_t(index & 0xFF), uint8_t(index >> 8)});
      std::copy(a.begin(), a.end(), answer);
      answer_len = 4;
      break;
    }
    case req::EnableProg: {
      const IspBytes a = spi({0xAC, 0x53, 0x00, 0x00});
      answer[0] = a[2] == 0x53 ? 0 : 1;
      answer_len = 1;
      break;
    }
    case req::ReadFlash:
    case req::ReadEeprom:
      if (request == req::ReadFlash && reads_before_unplug_ >= 0 && reads_before_unplug_-- == 0) {
        unplugged_ = true;
        return -ENODEV;
      }
      readMemory(request == req::ReadFlash, value, data, length);
      return length;
    case req::WriteFlash:
      writeFlash(value, index, data, length);
      return length;
    case req::WriteEeprom:
      writeEeprom(value, data, length);
      return length;
    case req::SetLongAddress:
      long_address_ = value | (uint32_t(index) << 16);
      use_long_address_ = true;
      break;
    case req::SetIspSck:
      // avrdude sends the option in the first byte; 0 tells it the setting took.
      sck_option_ = value & 0xFF;
      answer_len = 1;
      break;
    case req::GetCapabilities:
      // No TPI bit: keeps avrdude on ISP for every part.
      answer_len = 4;
      break;
    default:
      // The firmware answers requests it does not know with an empty reply.
      return 0;
  }
  return in ? reply(answer, answer_len, data, length) : 0;
}

IspBytes UsbaspDevice::spi(const IspBytes& cmd) {
  // RESET and the ISP lines are only driven between CONNECT and DISCONNECT, and a chip
  // on a slow clock cannot follow a fast SCK.
  if (!connected_ || !target_ || sck_period_us_ < min_sck_us_) return {0, 0, 0, 0};
  return target_->transmit(cmd);
}

uint32_t UsbaspDevice::startAddress(uint16_t value) const { return use_long_address_ ? long_address_ : value; }

void UsbaspDevice::readMemory(bool flash, uint16_t value, uint8_t* data, int length) {
  uint32_t a = startAddress(value);
  for (int i = 0; i < length; ++i, ++a) {
    const IspBytes cmd = flash ? IspBytes{uint8_t((a & 1) ? 0x28 : 0x20), uint8_t(a >> 9), uint8_t(a >> 1), 0}
                               : IspBytes{0xA0, uint8_t(a >> 8), uint8_t(a), 0};
    data[i] = spi(cmd)[3];
  }
  if (use_long_address_) long_address_ = a;
}

void UsbaspDevice::writeFlash(uint16_t value, uint16_t index, const uint8_t* data, int length) {
  const uint32_t page_size = pageSizeOf(index);
  const uint8_t flags = blockFlagsOf(index);
  // The firmware counts bytes from the first block rather than looking at addresses,
  // so a page commit happens where the host's page really ends.
  if ((flags & kBlockFirst) || page_bytes_left_ == 0) page_bytes_left_ = page_size;
  uint32_t a = startAddress(value);
  for (int i = 0; i < length; ++i, ++a) {
    spi({uint8_t((a & 1) ? 0x48 : 0x40), uint8_t(a >> 9), uint8_t(a >> 1), data[i]});
    if (page_size == 0) continue;  // byte-wise parts store on load
    const bool last_of_transfer = (flags & kBlockLast) && i == length - 1;
    if (--page_bytes_left_ == 0 || last_of_transfer) {
      spi({0x4C, uint8_t(a >> 9), uint8_t(a >> 1), 0});
      page_bytes_left_ = page_size;
    }
  }
  if (use_long_address_) long_address_ = a;
}

void UsbaspDevice::writeEeprom(uint16_t value, const uint8_t* data, int length) {
  uint32_t a = startAddress(value);
  for (int i = 0; i < length; ++i, ++a) spi({0xC0, uint8_t(a >> 8), uint8_t(a), data[i]});
  if (use_long_address_) long_address_ = a;
}

std::unique_ptr<UsbaspDevice> makeDevice(const SimConfig& config) {
  if (!config.error.empty() || !config.chip || config.fault == Fault::NoProgrammer) return nullptr;
  std::unique_ptr<AvrChip> target;
  if (config.fault != Fault::NoTarget) {
    ChipModel model = *config.chip;
    // An ATmega328P's signature: a plausible chip that is not the one asked for.
    if (config.fault == Fault::WrongSignature) model.signature = {0x1E, 0x95, 0x0F};
    // A chip that takes Programming Enable but reads 00 00 00 as its signature,
    // as a bad MISO contact gives: avrdude's "invalid device signature".
    if (config.fault == Fault::InvalidSignature) model.signature = {0x00, 0x00, 0x00};
    model.loose_contact = config.fault == Fault::LooseContact;
    target = std::make_unique<AvrChip>(std::move(model), config.state_dir);
  }
  auto device = std::make_unique<UsbaspDevice>(std::move(target), config.min_sck_us, config.serial);
  if (config.fault == Fault::UnpluggedMidRead) device->UnplugAfterFlashReads(4);
  return device;
}

}  // namespace usbasp_sim
