// The libusb-1.0 calls of avrdude 7.3's usbasp code, answered by the simulated
// USBasp. Linked into a Windows avrdude.exe in place of libusb-1.0 (see
// scripts/avrdude-win.sh), so Burnlark can be tested with the avrdude it ships.
//
// Settings: usbasp-sim.env beside avrdude.exe, NAME=VALUE lines (# for
// comments) with the USBASP_SIM_* variables of the Linux library. They win over
// the environment, which under Wine is fixed when Burnlark starts; a test
// rewrites the file instead. Paths in it are Windows paths.
#include <windows.h>

#include <libusb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "usbasp_device.h"

using namespace usbasp_sim;

struct libusb_context {};
struct libusb_device {};
struct libusb_device_handle {
  libusb_device* device;
};

namespace {

struct Sim {
  SimConfig config;
  std::unique_ptr<UsbaspDevice> device;
  libusb_context context;
  libusb_device dev;
  std::set<libusb_device_handle*> handles;
  FILE* log = nullptr;
  bool persist_error_reported = false;
};

// usbasp-sim.env beside avrdude.exe over `settings`. Kept out of the C runtime's
// environment: _putenv("NAME=") would remove NAME, and an empty value means something
// (USBASP_SIM_SERIAL= is a USBasp without a serial number).
void applySettingsFile(Settings& settings) {
  char path[MAX_PATH + 32] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  char* slash = std::strrchr(path, '\\');
  if (!slash) return;
  std::strcpy(slash + 1, "usbasp-sim.env");
  FILE* f = std::fopen(path, "rb");
  if (!f) return;
  char line[1024];
  while (std::fgets(line, sizeof line, f)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    const std::size_t eq = s.find('=');
    if (s.empty() || s[0] == '#' || eq == std::string::npos || eq == 0) continue;
    settings[s.substr(0, eq)] = s.substr(eq + 1);
  }
  std::fclose(f);
}

Sim& sim() {
  // Never destroyed: avrdude may still call in while static destructors run at exit.
  static Sim* s = [] {
    Settings settings = environmentSettings();
    applySettingsFile(settings);
    Sim* n = new Sim;
    n->config = configFromSettings(std::move(settings));
    if (!n->config.log_path.empty()) n->log = std::fopen(n->config.log_path.c_str(), "a");
    if (!n->config.error.empty())
      std::fprintf(stderr, "usbasp-sim: %s; no USBasp on the bus\n", n->config.error.c_str());
    n->device = makeDevice(n->config);
    if (n->log) {
      std::fprintf(n->log, "init chip=%s fault=%d min_sck_us=%g programmer=%s serial=%s\n",
                   n->config.chip ? n->config.chip->id : "-", static_cast<int>(n->config.fault), n->config.min_sck_us,
                   n->device ? "yes" : "no", n->config.serial.c_str());
      std::fflush(n->log);
    }
    return n;
  }();
  return *s;
}

bool validHandle(Sim& s, libusb_device_handle* h) { return h && s.handles.count(h) != 0; }

int toLibusbError(int rc) {
  if (rc >= 0) return rc;
  switch (-rc) {
    case EPIPE:
      return LIBUSB_ERROR_PIPE;
    case EINVAL:
      return LIBUSB_ERROR_INVALID_PARAM;
    case ENODEV:
      return LIBUSB_ERROR_NO_DEVICE;
    default:
      return LIBUSB_ERROR_IO;
  }
}

int control(Sim& s, libusb_device_handle* h, uint8_t type, uint8_t request, uint16_t value, uint16_t index,
            unsigned char* data, uint16_t length) {
  if (!validHandle(s, h)) return LIBUSB_ERROR_INVALID_PARAM;
  const int rc = s.device->control(type, request, value, index, data, length);
  if (s.log) {
    std::fprintf(s.log, "control type=0x%02x req=%d %s value=0x%04x index=0x%04x len=%d rc=%d\n", type, request,
                 requestName(type, request), value, index, length, rc);
    std::fflush(s.log);
  }
  AvrChip* chip = s.device->target();
  if (chip && !chip->persistError().empty() && !s.persist_error_reported) {
    s.persist_error_reported = true;
    std::fprintf(stderr, "usbasp-sim: %s\n", chip->persistError().c_str());
  }
  return toLibusbError(rc);
}

}  // namespace

extern "C" {

int LIBUSB_CALL libusb_init(libusb_context** ctx) {
  Sim& s = sim();
  if (ctx) *ctx = &s.context;
  return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_exit(libusb_context*) {}

ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context*, libusb_device*** list) {
  Sim& s = sim();
  if (!list) return LIBUSB_ERROR_INVALID_PARAM;
  libusb_device** devices = new libusb_device* [2] {};
  ssize_t count = 0;
  if (s.device) devices[count++] = &s.dev;
  *list = devices;
  return count;
}

void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int) { delete[] list; }

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* dev, struct libusb_device_descriptor* d) {
  Sim& s = sim();
  if (dev != &s.dev || !d) return LIBUSB_ERROR_INVALID_PARAM;
  *d = {};
  d->bLength = LIBUSB_DT_DEVICE_SIZE;
  d->bDescriptorType = LIBUSB_DT_DEVICE;
  d->bcdUSB = 0x0110;
  d->bDeviceClass = 0xFF;
  d->bMaxPacketSize0 = 8;
  const bool old = s.config.fault == Fault::OldIds;
  d->idVendor = old ? kOldVendorId : kVendorId;
  d->idProduct = old ? kOldProductId : kProductId;
  d->bcdDevice = 0x0100;
  d->iManufacturer = kManufacturerIndex;
  d->iProduct = kProductIndex;
  d->iSerialNumber = s.device ? s.device->serialIndex() : 0;
  d->bNumConfigurations = 1;
  return LIBUSB_SUCCESS;
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device*) { return kBusNumber; }

uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device*) { return kDeviceAddress; }

int LIBUSB_CALL libusb_open(libusb_device* dev, libusb_device_handle** handle) {
  Sim& s = sim();
  if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
  *handle = nullptr;
  if (dev != &s.dev || !s.device) return LIBUSB_ERROR_NO_DEVICE;
  *handle = new libusb_device_handle{dev};
  s.handles.insert(*handle);
  return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_close(libusb_device_handle* h) {
  Sim& s = sim();
  if (!validHandle(s, h)) return;
  s.handles.erase(h);
  delete h;
}

int LIBUSB_CALL libusb_control_transfer(libusb_device_handle* h, uint8_t type, uint8_t request, uint16_t value,
                                        uint16_t index, unsigned char* data, uint16_t length, unsigned int) {
  return control(sim(), h, type, request, value, index, data, length);
}

int LIBUSB_CALL libusb_get_string_descriptor_ascii(libusb_device_handle* h, uint8_t index, unsigned char* data,
                                                   int length) {
  Sim& s = sim();
  // As libusb: index 0 is the list of languages, no string. A USBasp without a
  // serial number has iSerialNumber 0, so avrdude 7.3 gets this error and keeps
  // what its buffer held before (the product name).
  if (!data || length <= 0 || index == 0) return LIBUSB_ERROR_INVALID_PARAM;
  unsigned char d[255];
  const int rc = control(s, h, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR,
                         static_cast<uint16_t>((LIBUSB_DT_STRING << 8) | index), 0x0409, d, sizeof d);
  if (rc < 0) return rc;
  if (rc < 2 || d[1] != LIBUSB_DT_STRING) return LIBUSB_ERROR_IO;
  // Like libusb: UTF-16 to ASCII, '?' for anything beyond it.
  int n = 0;
  for (int i = 2; i + 1 < rc && n + 1 < length; i += 2) data[n++] = d[i + 1] ? '?' : d[i];
  data[n] = '\0';
  return n;
}

// avrdude 7.3's ch341a programmer links these too. It looks for its own USB ID
// first, which no simulated device has, so they only answer as libusb would for
// a USBasp: one interface, no bulk endpoint.
int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* h, int interface_number) {
  return validHandle(sim(), h) && interface_number == 0 ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle* h, int interface_number) {
  return validHandle(sim(), h) && interface_number == 0 ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}

int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle* h, unsigned char, unsigned char*, int, int* transferred,
                                     unsigned int) {
  if (transferred) *transferred = 0;
  return validHandle(sim(), h) ? LIBUSB_ERROR_NOT_FOUND : LIBUSB_ERROR_INVALID_PARAM;
}

const char* LIBUSB_CALL libusb_error_name(int code) {
  switch (code) {
    case LIBUSB_SUCCESS:
      return "LIBUSB_SUCCESS";
    case LIBUSB_ERROR_IO:
      return "LIBUSB_ERROR_IO";
    case LIBUSB_ERROR_INVALID_PARAM:
      return "LIBUSB_ERROR_INVALID_PARAM";
    case LIBUSB_ERROR_NO_DEVICE:
      return "LIBUSB_ERROR_NO_DEVICE";
    case LIBUSB_ERROR_NOT_FOUND:
      return "LIBUSB_ERROR_NOT_FOUND";
    case LIBUSB_ERROR_PIPE:
      return "LIBUSB_ERROR_PIPE";
    default:
      return "**UNKNOWN**";
  }
}

}  // extern "C"
