#include "app/single_instance.h"

#include "settings/settings_path.h"

namespace {

// "BLRK": what a WM_COPYDATA from another Burnlark carries.
constexpr ULONG_PTR kHandOverTag = 0x424C524B;
constexpr DWORD kFindForMs = 5000;

}  // namespace

SingleInstance::SingleInstance(const std::string& iniPath) : mark_("Burnlark." + settings::InstanceKey(iniPath)) {
  // Local: per session, as a user's windows are.
  HANDLE mutex = CreateMutexA(nullptr, FALSE, ("Local\\" + mark_).c_str());
  const DWORD error = GetLastError();
  mutex_.Attach(mutex);
  // A Burnlark run as administrator made the mutex with a DACL and integrity
  // level that a normal start may not open: CreateMutex fails with
  // ERROR_ACCESS_DENIED, which only an existing mutex gives. Taken for a first
  // start, this one would be a second writer of config.ini's serials.
  first_ = mutex_ ? error != ERROR_ALREADY_EXISTS : error != ERROR_ACCESS_DENIED;
}

void SingleInstance::MarkWindow(HWND hwnd) const { SetPropA(hwnd, mark_.c_str(), reinterpret_cast<HANDLE>(1)); }

namespace {

struct WindowSearch {
  const char* mark;
  HWND found;
};

// A function of the system's calling convention: on i686 no lambda converts to it.
BOOL CALLBACK LookAtWindow(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  if (!GetPropA(hwnd, search->mark)) return TRUE;
  search->found = hwnd;
  return FALSE;
}

}  // namespace

HWND SingleInstance::FindFirstWindow() const {
  WindowSearch search = {mark_.c_str(), nullptr};
  EnumWindows(LookAtWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

SingleInstance::Handed SingleInstance::HandOver(const std::vector<std::wstring>& names) const {
  // The first may still be opening its window.
  HWND first = nullptr;
  for (DWORD waited = 0; !(first = FindFirstWindow()) && waited < kFindForMs; waited += 100) Sleep(100);
  if (!first) return NoAnswer;
  std::wstring joined;
  for (const std::wstring& name : names) joined.append(name).push_back(L'\0');
  COPYDATASTRUCT data = {kHandOverTag, static_cast<DWORD>(joined.size() * sizeof(wchar_t)),
                         joined.empty() ? nullptr : &joined[0]};
  // Stays NoAnswer when the window hangs, or runs as administrator and does
  // not let this start's message through.
  DWORD_PTR result = NoAnswer;
  SendMessageTimeoutW(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 10000, &result);
  if (result != Taken) return result == RefusedBusy ? RefusedBusy : NoAnswer;
  // This start came from the user, so it may bring the window to the front.
  if (IsIconic(first)) ShowWindow(first, SW_RESTORE);
  SetForegroundWindow(first);
  return Taken;
}

std::optional<std::vector<std::wstring>> SingleInstance::NamesHandedOver(const COPYDATASTRUCT& data) {
  if (data.dwData != kHandOverTag || data.cbData % sizeof(wchar_t) != 0) return std::nullopt;
  std::vector<std::wstring> names;
  const auto* text = static_cast<const wchar_t*>(data.lpData);
  const std::size_t length = text ? data.cbData / sizeof(wchar_t) : 0;
  std::wstring name;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] != L'\0') {
      name += text[i];
    } else if (!name.empty()) {
      names.push_back(name);
      name.clear();
    }
  }
  if (!name.empty()) names.push_back(name);
  return names;
}
