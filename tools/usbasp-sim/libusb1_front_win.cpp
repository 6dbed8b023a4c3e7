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
#include <vector>

#include "usbasp_device.h"

using namespace usbasp_sim;

struct libusb_context {};
struct libusb_device {};
struct libusb_device_handle {
  libusb_device* device;
  struct Usbasp* usbasp;
  HANDLE lock;  // INVALID_HANDLE_VALUE without USBASP_SIM_LOCK_DIR
};

// One USBasp on the bus, with the chip on its cable.
struct Usbasp {
  int address = 0;
  SimConfig config;
  std::unique_ptr<UsbaspDevice> device;
  libusb_device dev;
  bool persist_error_reported = false;
};

namespace {

struct Sim {
  BusConfig config;
  std::vector<std::unique_ptr<Usbasp>> usbasps;  // those plugged in, by address
  libusb_context context;
  std::set<libusb_device_handle*> handles;
  FILE* log = nullptr;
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

// " 1:3" in the log when the bus holds several USBasps; with one, the lines read as
// they always have.
std::string where(const Sim& s, int address) {
  return s.config.slots.size() < 2 ? "" : " " + std::to_string(kBusNumber) + ":" + std::to_string(address);
}

Sim& sim() {
  // Never destroyed: avrdude may still call in while static destructors run at exit.
  static Sim* s = [] {
    Settings settings = environmentSettings();
    applySettingsFile(settings);
    Sim* n = new Sim;
    n->config = busFromSettings(std::move(settings));
    if (!n->config.log_path.empty()) n->log = std::fopen(n->config.log_path.c_str(), "a");
    if (!n->config.error.empty())
      std::fprintf(stderr, "usbasp-sim: %s; no USBasp on the bus\n", n->config.error.c_str());
    for (const BusSlot& slot : n->config.slots) {
      auto u = std::make_unique<Usbasp>();
      u->address = slot.address;
      u->config = slot.config;
      if (n->config.error.empty()) u->device = makeDevice(u->config);
      if (n->log) {
        std::fprintf(n->log, "init%s chip=%s fault=%d min_sck_us=%g programmer=%s serial=%s\n",
                     where(*n, slot.address).c_str(), u->config.chip ? u->config.chip->id : "-",
                     static_cast<int>(u->config.fault), u->config.min_sck_us, u->device ? "yes" : "no",
                     u->config.serial.c_str());
        std::fflush(n->log);
      }
      if (u->device) n->usbasps.push_back(std::move(u));
    }
    return n;
  }();
  return *s;
}

bool validHandle(Sim& s, libusb_device_handle* h) { return h && s.handles.count(h) != 0; }

Usbasp* usbaspOf(Sim& s, libusb_device* dev) {
  for (auto& u : s.usbasps)
    if (dev == &u->dev) return u.get();
  return nullptr;
}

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
  Usbasp& u = *h->usbasp;
  if (u.config.transfer_ms > 0 && UsbaspDevice::movesMemory(type, request)) {
    Sleep(static_cast<DWORD>(u.config.transfer_ms + 0.5));
  }
  const int rc = u.device->control(type, request, value, index, data, length);
  if (s.log) {
    std::fprintf(s.log, "control type=0x%02x req=%d %s value=0x%04x index=0x%04x len=%d rc=%d\n", type, request,
                 requestName(type, request), value, index, length, rc);
    std::fflush(s.log);
  }
  AvrChip* chip = u.device->target();
  if (chip && !chip->persistError().empty() && !u.persist_error_reported) {
    u.persist_error_reported = true;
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
  libusb_device** devices = new libusb_device* [s.usbasps.size() + 1] {};
  ssize_t count = 0;
  for (auto& u : s.usbasps) devices[count++] = &u->dev;
  *list = devices;
  return count;
}

void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int) { delete[] list; }

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* dev, struct libusb_device_descriptor* d) {
  Usbasp* u = usbaspOf(sim(), dev);
  if (!u || !d) return LIBUSB_ERROR_INVALID_PARAM;
  *d = {};
  d->bLength = LIBUSB_DT_DEVICE_SIZE;
  d->bDescriptorType = LIBUSB_DT_DEVICE;
  d->bcdUSB = 0x0110;
  d->bDeviceClass = 0xFF;
  d->bMaxPacketSize0 = 8;
  const bool old = u->config.fault == Fault::OldIds;
  d->idVendor = old ? kOldVendorId : kVendorId;
  d->idProduct = old ? kOldProductId : kProductId;
  d->bcdDevice = 0x0100;
  d->iManufacturer = kManufacturerIndex;
  d->iProduct = kProductIndex;
  d->iSerialNumber = u->device->serialIndex();
  d->bNumConfigurations = 1;
  return LIBUSB_SUCCESS;
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device*) { return kBusNumber; }

uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* dev) {
  const Usbasp* u = usbaspOf(sim(), dev);
  return static_cast<uint8_t>(u ? u->address : 0);
}

// WinUSB lets one handle at a time open a device, so another process's open fails
// with LIBUSB_ERROR_ACCESS until the holder closes it or exits. The lock file, opened
// sharing nothing, stands for that handle.
int LIBUSB_CALL libusb_open(libusb_device* dev, libusb_device_handle** handle) {
  Sim& s = sim();
  if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
  *handle = nullptr;
  Usbasp* u = usbaspOf(s, dev);
  if (!u) return LIBUSB_ERROR_NO_DEVICE;
  HANDLE lock = INVALID_HANDLE_VALUE;
  if (!s.config.lock_dir.empty()) {
    CreateDirectoryA(s.config.lock_dir.c_str(), nullptr);  // the first run makes the folder
    const std::string path = s.config.lock_dir + "\\" + lockFileName(u->address);
    lock = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    if (lock == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error != ERROR_SHARING_VIOLATION)
        std::fprintf(stderr, "usbasp-sim: cannot open lock file %s: error %lu\n", path.c_str(), error);
      if (s.log) {
        std::fprintf(s.log, "open%s -> error %lu\n", where(s, u->address).c_str(), error);
        std::fflush(s.log);
      }
      return error == ERROR_SHARING_VIOLATION ? LIBUSB_ERROR_ACCESS : LIBUSB_ERROR_IO;
    }
  }
  *handle = new libusb_device_handle{dev, u, lock};
  s.handles.insert(*handle);
  return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_close(libusb_device_handle* h) {
  Sim& s = sim();
  if (!validHandle(s, h)) return;
  s.handles.erase(h);
  if (h->lock != INVALID_HANDLE_VALUE) CloseHandle(h->lock);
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
    case LIBUSB_ERROR_ACCESS:
      return "LIBUSB_ERROR_ACCESS";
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
