// Refuses a logoff or shutdown while it lives, with a reason Windows shows to
// the user ("正在写芯片").
#pragma once

#include <windows.h>

#include <string>

namespace winfw {

class ShutdownBlock {
 public:
  ShutdownBlock(HWND hwnd, const std::wstring& reason);
  ~ShutdownBlock();
  ShutdownBlock(const ShutdownBlock&) = delete;
  ShutdownBlock& operator=(const ShutdownBlock&) = delete;

 private:
  HWND hwnd_;
  bool set_ = false;
};

}  // namespace winfw
