#include "programmer/usb_devices_win.h"

#include <windows.h>
// windows.h first: these two need its types.
#include <cfgmgr32.h>
#include <setupapi.h>

#include <string>

#include "winfw/late_bound.h"

namespace programmer {
namespace {

// SetupAPI is needed only after avrdude found no USBasp: loaded then, not at every start.
struct SetupApi {
  using GetClassDevs = HDEVINFO(WINAPI*)(const GUID*, PCSTR, HWND, DWORD);
  using EnumDeviceInfo = BOOL(WINAPI*)(HDEVINFO, DWORD, PSP_DEVINFO_DATA);
  using GetProperty = BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, PDWORD, PBYTE, DWORD, PDWORD);
  using DestroyList = BOOL(WINAPI*)(HDEVINFO);
  using GetStatus = CONFIGRET(WINAPI*)(PULONG, PULONG, DEVINST, ULONG);
  GetClassDevs getClassDevs = winfw::LoadedOnNeed<GetClassDevs>("setupapi.dll", "SetupDiGetClassDevsA");
  EnumDeviceInfo enumDeviceInfo = winfw::LoadedOnNeed<EnumDeviceInfo>("setupapi.dll", "SetupDiEnumDeviceInfo");
  GetProperty getProperty = winfw::LoadedOnNeed<GetProperty>("setupapi.dll", "SetupDiGetDeviceRegistryPropertyA");
  DestroyList destroyList = winfw::LoadedOnNeed<DestroyList>("setupapi.dll", "SetupDiDestroyDeviceInfoList");
  GetStatus getStatus = winfw::LoadedOnNeed<GetStatus>("cfgmgr32.dll", "CM_Get_DevNode_Status");
  bool Loaded() const { return getClassDevs && enumDeviceInfo && getProperty && destroyList && getStatus; }
};

// A device's registry property as bytes; empty when it has none.
std::string DeviceProperty(const SetupApi& api, HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
  DWORD needed = 0;
  api.getProperty(devices, &device, property, nullptr, nullptr, 0, &needed);
  if (needed == 0) return {};
  std::string bytes(needed, '\0');
  if (!api.getProperty(devices, &device, property, nullptr, reinterpret_cast<BYTE*>(&bytes[0]), needed, &needed)) {
    return {};
  }
  bytes.resize(needed < bytes.size() ? needed : bytes.size());
  return bytes;
}

// Hardware ids come as a list of NUL-ended strings.
bool HasUsbaspHardwareId(const std::string& ids) {
  for (std::size_t pos = 0; pos < ids.size();) {
    std::size_t end = ids.find('\0', pos);
    if (end == std::string::npos) end = ids.size();
    if (IsUsbaspHardwareId(std::string_view(ids).substr(pos, end - pos))) return true;
    pos = end + 1;
  }
  return false;
}

}  // namespace

std::vector<PresentUsbasp> PresentUsbasps() {
  std::vector<PresentUsbasp> found;
  const SetupApi api;
  if (!api.Loaded()) return found;
  // A USBasp without a driver has no class yet: all classes, USB devices only.
  HDEVINFO devices = api.getClassDevs(nullptr, "USB", nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return found;
  SP_DEVINFO_DATA device = {};
  device.cbSize = sizeof device;
  for (DWORD index = 0; api.enumDeviceInfo(devices, index, &device); ++index) {
    if (!HasUsbaspHardwareId(DeviceProperty(api, devices, device, SPDRP_HARDWAREID))) continue;
    PresentUsbasp usbasp;
    usbasp.service = DeviceProperty(api, devices, device, SPDRP_SERVICE).c_str();
    ULONG status = 0, problem = 0;
    if (api.getStatus(&status, &problem, device.DevInst, 0) == CR_SUCCESS && (status & DN_HAS_PROBLEM)) {
      usbasp.problemCode = problem;
    }
    found.push_back(usbasp);
  }
  api.destroyList(devices);
  return found;
}

}  // namespace programmer
