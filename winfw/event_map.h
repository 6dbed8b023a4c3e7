// A dialog's static event map: a table of (message, notification, id, handler).
#pragma once

#include <windows.h>

#include <optional>

namespace winfw {

template <class Dialog>
struct EventMapEntry {
  UINT message;            // WM_COMMAND for control notifications
  UINT code;               // notification code, WM_COMMAND only
  UINT id;                 // control id, WM_COMMAND only
  void (Dialog::*onControl)();
  // An empty result passes the message on to the default dialog handling.
  std::optional<LRESULT> (Dialog::*onMessage)(WPARAM, LPARAM);
};

template <class Dialog>
constexpr EventMapEntry<Dialog> OnMessage(UINT message, std::optional<LRESULT> (Dialog::*handler)(WPARAM, LPARAM)) {
  return {message, 0, 0, nullptr, handler};
}

template <class Dialog>
constexpr EventMapEntry<Dialog> OnControl(UINT code, UINT id, void (Dialog::*handler)()) {
  return {WM_COMMAND, code, id, handler, nullptr};
}

// Calls the first entry that matches; false when none does or the handler
// asked for the default handling.
template <class Dialog, std::size_t N>
bool DispatchEvent(Dialog* self, const EventMapEntry<Dialog> (&map)[N], UINT message, WPARAM wParam,
                   LPARAM lParam, LRESULT& result) {
  for (const EventMapEntry<Dialog>& entry : map) {
    if (entry.message != message) continue;
    if (message == WM_COMMAND) {
      if (HIWORD(wParam) != entry.code || LOWORD(wParam) != entry.id) continue;
      (self->*entry.onControl)();
      result = 0;
      return true;
    }
    const std::optional<LRESULT> handled = (self->*entry.onMessage)(wParam, lParam);
    if (!handled) return false;
    result = *handled;
    return true;
  }
  return false;
}

}  // namespace winfw
