// One Burnlark per config.ini. Two windows on one config.ini would read the
// same next serial, and a second start would take the first's serial in
// flight for a crash's. So a second start (a file dropped on the icon, "Open
// with") hands its file names to the window that runs, brings it to the
// front, and ends. Windows started from other folders share nothing.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "winfw/handle.h"

class SingleInstance {
 public:
  explicit SingleInstance(const std::string& iniPath);
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // No other Burnlark runs on this config.ini.
  bool First() const { return first_; }
  // The first's window: a later start finds it by this mark.
  void MarkWindow(HWND hwnd) const;
  // What the first's window answers a hand-over with: Taken, or RefusedBusy
  // when it is not idle and took nothing.
  enum Handed : LRESULT { NoAnswer = 0, Taken = 1, RefusedBusy = 2 };
  // Hands `names` to the first's window and brings it to the front when it
  // took them. NoAnswer: its window was not found in a few seconds, or did
  // not answer.
  Handed HandOver(const std::vector<std::wstring>& names) const;

  // The names in a WM_COPYDATA that HandOver sent; nullopt for any other.
  static std::optional<std::vector<std::wstring>> NamesHandedOver(const COPYDATASTRUCT& data);

 private:
  HWND FindFirstWindow() const;

  std::string mark_;  // the window property that marks the first's window
  winfw::Handle mutex_;
  bool first_ = true;
};
