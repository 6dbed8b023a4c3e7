// libusb-0.1 entry points that avrdude imports, answered by the simulated USBasp
// instead of real hardware. Preloaded, these win over libusb-0.1.so.4's own.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <usb.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "usbasp_device.h"

#define SHIM_API extern "C" __attribute__((visibility("default")))

using namespace usbasp_sim;

struct usb_dev_handle {
  struct usb_device* device;
  struct Usbasp* usbasp;
  int lock_fd;  // -1 without USBASP_SIM_LOCK_DIR
};

// avrdude reads this list directly and its executable owns the variable (copy
// relocation); defining it here makes our writes land in avrdude's copy.
__attribute__((visibility("default"))) struct usb_bus* usb_busses = nullptr;

// One USBasp on the bus, with the chip on its cable.
struct Usbasp {
  int address = 0;
  SimConfig config;
  std::unique_ptr<UsbaspDevice> device;
  struct usb_device dev {};
  bool persist_error_reported = false;
};

namespace {

struct Sim {
  BusConfig config;
  std::vector<std::unique_ptr<Usbasp>> usbasps;  // those plugged in, by address
  usb_bus bus{};
  usb_interface_descriptor altsetting{};
  usb_interface interface {};
  usb_config_descriptor configuration{};
  std::set<usb_dev_handle*> handles;
  FILE* log = nullptr;
  bool busses_found = false;
  bool devices_found = false;
  char last_error[256] = "no error";
};

void logLine(Sim& s, const char* fmt, ...) {
  if (!s.log) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(s.log, fmt, ap);
  va_end(ap);
  std::fputc('\n', s.log);
  // Flushed per line so the trace survives avrdude being killed.
  std::fflush(s.log);
}

// " 001:003" in the log when the bus holds several USBasps; with one, the lines read
// as they always have.
std::string where(const Sim& s, int address) {
  if (s.config.slots.size() < 2) return "";
  char text[16];
  std::snprintf(text, sizeof text, " %03u:%03u", unsigned{kBusNumber}, unsigned(address));
  return text;
}

void setError(Sim& s, const char* what, int rc) {
  std::snprintf(s.last_error, sizeof s.last_error, "%s: %s", what, std::strerror(-rc));
}

// libusb-0.1 on Linux names the bus and the devices after their files in
// /dev/bus/usb: avrdude 7.3 prints them as "001:002" and compares -P usb:B:D with them.
void buildBus(Sim& s) {
  std::snprintf(s.bus.dirname, sizeof s.bus.dirname, "%03u", unsigned{kBusNumber});
  s.bus.location = kBusNumber;
  s.altsetting.bLength = USB_DT_INTERFACE_SIZE;
  s.altsetting.bDescriptorType = USB_DT_INTERFACE;
  s.interface.altsetting = &s.altsetting;
  s.interface.num_altsetting = 1;
  s.configuration.bLength = USB_DT_CONFIG_SIZE;
  s.configuration.bDescriptorType = USB_DT_CONFIG;
  s.configuration.wTotalLength = USB_DT_CONFIG_SIZE + USB_DT_INTERFACE_SIZE;
  s.configuration.bNumInterfaces = 1;
  s.configuration.bConfigurationValue = 1;
  s.configuration.bmAttributes = 0x80;
  s.configuration.MaxPower = 25;
  s.configuration.interface = &s.interface;
  struct usb_device* prev = nullptr;
  for (auto& u : s.usbasps) {
    std::snprintf(u->dev.filename, sizeof u->dev.filename, "%03u", unsigned(u->address));
    u->dev.bus = &s.bus;
    u->dev.devnum = static_cast<uint8_t>(u->address);
    u->dev.prev = prev;
    if (prev) prev->next = &u->dev;
    prev = &u->dev;
    usb_device_descriptor& d = u->dev.descriptor;
    d.bLength = USB_DT_DEVICE_SIZE;
    d.bDescriptorType = USB_DT_DEVICE;
    d.bcdUSB = 0x0110;
    d.bDeviceClass = 0xFF;
    d.bMaxPacketSize0 = 8;
    const bool old = u->config.fault == Fault::OldIds;
    d.idVendor = old ? kOldVendorId : kVendorId;
    d.idProduct = old ? kOldProductId : kProductId;
    d.bcdDevice = 0x0100;
    d.iManufacturer = kManufacturerIndex;
    d.iProduct = kProductIndex;
    d.iSerialNumber = u->device->serialIndex();
    d.bNumConfigurations = 1;
    u->dev.config = &s.configuration;
  }
}

Sim& sim() {
  // Never destroyed: avrdude may still call in while static destructors run at exit.
  static Sim* s = [] {
    Sim* n = new Sim;
    n->config = busFromSettings(environmentSettings());
    if (!n->config.log_path.empty()) n->log = std::fopen(n->config.log_path.c_str(), "a");
    if (!n->config.error.empty())
      std::fprintf(stderr, "usbasp-sim: %s; no USBasp on the bus\n", n->config.error.c_str());
    for (const BusSlot& slot : n->config.slots) {
      auto u = std::make_unique<Usbasp>();
      u->address = slot.address;
      u->config = slot.config;
      if (n->config.error.empty()) u->device = makeDevice(u->config);
      logLine(*n, "init%s chip=%s fault=%d min_sck_us=%g programmer=%s target=%s serial=%s",
              where(*n, slot.address).c_str(), u->config.chip ? u->config.chip->id : "-",
              static_cast<int>(u->config.fault), u->config.min_sck_us, u->device ? "yes" : "no",
              u->device && u->device->target() ? "yes" : "no", u->config.serial.c_str());
      if (u->device) n->usbasps.push_back(std::move(u));
    }
    buildBus(*n);
    return n;
  }();
  return *s;
}

bool validHandle(Sim& s, usb_dev_handle* h) { return h && s.handles.count(h) != 0; }

void reportPersistError(Sim& s, Usbasp& u) {
  AvrChip* chip = u.device->target();
  if (!chip || chip->persistError().empty() || u.persist_error_reported) return;
  u.persist_error_reported = true;
  std::fprintf(stderr, "usbasp-sim: %s\n", chip->persistError().c_str());
  logLine(s, "persist-error %s", chip->persistError().c_str());
}

// The USBasp's lock when USBASP_SIM_LOCK_DIR is set: -1 with `rc` set if another
// process holds it (or the lock file cannot be made), else the descriptor to keep.
int takeLock(Sim& s, const Usbasp& u, int& rc) {
  rc = 0;
  if (s.config.lock_dir.empty()) return -1;
  ::mkdir(s.config.lock_dir.c_str(), 0777);  // the first run makes the folder
  const std::string path = s.config.lock_dir + "/" + lockFileName(u.address);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    rc = -errno;
    std::fprintf(stderr, "usbasp-sim: cannot open lock file %s: %s\n", path.c_str(), std::strerror(errno));
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    rc = errno == EWOULDBLOCK ? -EBUSY : -errno;
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string hex(const char* bytes, int n) {
  std::string out;
  char b[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(bytes[i]));
    out += b;
  }
  return out;
}

// Requests the USBasp has no endpoint or interface for.
int refuse(Sim& s, usb_dev_handle* h, const char* what, int rc) {
  if (!validHandle(s, h)) rc = -EINVAL;
  setError(s, what, rc);
  logLine(s, "%s -> %d", what, rc);
  return rc;
}

}  // namespace

SHIM_API void usb_init(void) { sim(); }

SHIM_API int usb_find_busses(void) {
  Sim& s = sim();
  usb_busses = &s.bus;
  if (s.busses_found) return 0;
  s.busses_found = true;
  return 1;
}

SHIM_API int usb_find_devices(void) {
  Sim& s = sim();
  if (s.devices_found || s.usbasps.empty()) return 0;
  s.devices_found = true;
  s.bus.devices = &s.usbasps.front()->dev;
  return static_cast<int>(s.usbasps.size());
}

SHIM_API struct usb_bus* usb_get_busses(void) {
  sim();
  return usb_busses;
}

SHIM_API usb_dev_handle* usb_open(struct usb_device* dev) {
  Sim& s = sim();
  Usbasp* u = nullptr;
  for (auto& candidate : s.usbasps)
    if (dev && dev == &candidate->dev) u = candidate.get();
  if (!u) {
    setError(s, "could not open device", -ENODEV);
    return nullptr;
  }
  // Real libusb-0.1 on Linux would open it all the same; a held device fails here
  // as it does under WinUSB, so the Linux avrdude shows what a Windows one meets.
  int rc = 0;
  const int lock_fd = takeLock(s, *u, rc);
  if (rc < 0) {
    setError(s, "could not open device", rc);
    logLine(s, "open%s -> %d", where(s, u->address).c_str(), rc);
    return nullptr;
  }
  usb_dev_handle* h = new usb_dev_handle{dev, u, lock_fd};
  s.handles.insert(h);
  logLine(s, "open%s", where(s, u->address).c_str());
  return h;
}

SHIM_API int usb_close(usb_dev_handle* h) {
  Sim& s = sim();
  if (!validHandle(s, h)) return -EINVAL;
  s.handles.erase(h);
  if (h->lock_fd >= 0) ::close(h->lock_fd);
  logLine(s, "close%s", where(s, h->usbasp->address).c_str());
  delete h;
  return 0;
}

SHIM_API struct usb_device* usb_device(usb_dev_handle* h) {
  Sim& s = sim();
  return validHandle(s, h) ? h->device : nullptr;
}

SHIM_API int usb_control_msg(usb_dev_handle* h, int requesttype, int request, int value, int index, char* bytes,
                             int size, int timeout) {
  (void)timeout;
  Sim& s = sim();
  int rc = -EINVAL;
  if (validHandle(s, h) && h->usbasp->config.transfer_ms > 0 &&
      UsbaspDevice::movesMemory(static_cast<uint8_t>(requesttype), static_cast<uint8_t>(request))) {
    ::usleep(static_cast<useconds_t>(h->usbasp->config.transfer_ms * 1000));
  }
  if (validHandle(s, h))
    rc = h->usbasp->device->control(static_cast<uint8_t>(requesttype), static_cast<uint8_t>(request),
                                    static_cast<uint16_t>(value), static_cast<uint16_t>(index),
                                    reinterpret_cast<uint8_t*>(bytes), size);
  if (rc < 0) setError(s, "error sending control message", rc);
  if (s.log) {
    const bool in = (requesttype & USB_ENDPOINT_IN) != 0;
    const int shown = in ? (rc > 0 ? rc : 0) : (bytes && size > 0 ? size : 0);
    logLine(s, "control type=0x%02x req=%d %s value=0x%04x index=0x%04x len=%d rc=%d data=%s", requesttype & 0xFF,
            request & 0xFF, requestName(static_cast<uint8_t>(requesttype), static_cast<uint8_t>(request)),
            value & 0xFFFF, index & 0xFFFF, size, rc, hex(bytes, shown).c_str());
  }
  if (validHandle(s, h)) reportPersistError(s, *h->usbasp);
  return rc;
}

SHIM_API int usb_get_string_simple(usb_dev_handle* h, int index, char* buf, size_t buflen) {
  Sim& s = sim();
  if (!validHandle(s, h) || !buf || buflen == 0 || index < 0 || index > 0xFF) return -EINVAL;
  char d[255];
  const int rc = usb_control_msg(h, USB_ENDPOINT_IN, USB_REQ_GET_DESCRIPTOR, (USB_DT_STRING << 8) | index, 0x0409, d,
                                 sizeof d, 1000);
  if (rc < 0) return rc;
  if (rc < 2 || d[1] != USB_DT_STRING) {
    setError(s, "invalid string descriptor", -EIO);
    return -EIO;
  }
  // Like libusb: UTF-16 to ASCII, '?' for anything beyond it.
  size_t n = 0;
  for (int i = 2; i + 1 < rc && n + 1 < buflen; i += 2) buf[n++] = d[i + 1] ? '?' : d[i];
  buf[n] = '\0';
  return static_cast<int>(n);
}

SHIM_API char* usb_strerror(void) { return sim().last_error; }

SHIM_API int usb_set_configuration(usb_dev_handle* h, int configuration) {
  Sim& s = sim();
  if (validHandle(s, h) && configuration == 1) return 0;
  return refuse(s, h, "could not set config", -EINVAL);
}

SHIM_API int usb_claim_interface(usb_dev_handle* h, int interface) {
  Sim& s = sim();
  if (validHandle(s, h) && interface == 0) return 0;
  return refuse(s, h, "could not claim interface", -EINVAL);
}

SHIM_API int usb_release_interface(usb_dev_handle* h, int interface) {
  Sim& s = sim();
  if (validHandle(s, h) && interface == 0) return 0;
  return refuse(s, h, "could not release interface", -EINVAL);
}

SHIM_API int usb_reset(usb_dev_handle* h) {
  Sim& s = sim();
  return validHandle(s, h) ? 0 : -EINVAL;
}

SHIM_API int usb_detach_kernel_driver_np(usb_dev_handle* h, int interface) {
  (void)interface;
  // No kernel driver ever binds to a vendor-class USBasp.
  return refuse(sim(), h, "could not detach kernel driver", -ENODATA);
}

SHIM_API int usb_bulk_write(usb_dev_handle* h, int ep, const char* bytes, int size, int timeout) {
  (void)ep, (void)bytes, (void)size, (void)timeout;
  return refuse(sim(), h, "error writing to bulk endpoint", -ENOENT);
}

SHIM_API int usb_bulk_read(usb_dev_handle* h, int ep, char* bytes, int size, int timeout) {
  (void)ep, (void)bytes, (void)size, (void)timeout;
  return refuse(sim(), h, "error reading from bulk endpoint", -ENOENT);
}

SHIM_API int usb_interrupt_write(usb_dev_handle* h, int ep, const char* bytes, int size, int timeout) {
  (void)ep, (void)bytes, (void)size, (void)timeout;
  return refuse(sim(), h, "error writing to interrupt endpoint", -ENOENT);
}

SHIM_API int usb_interrupt_read(usb_dev_handle* h, int ep, char* bytes, int size, int timeout) {
  (void)ep, (void)bytes, (void)size, (void)timeout;
  return refuse(sim(), h, "error reading from interrupt endpoint", -ENOENT);
}
