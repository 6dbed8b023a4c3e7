#include "winfw/shutdown_block.h"

#include "winfw/late_bound.h"

namespace winfw {
namespace {

// Windows Vista and later.
using CreateReason = BOOL(WINAPI*)(HWND, LPCWSTR);
using DestroyReason = BOOL(WINAPI*)(HWND);

}  // namespace

ShutdownBlock::ShutdownBlock(HWND hwnd, const std::wstring& reason) : hwnd_(hwnd) {
  if (auto create = LateBound<CreateReason>("user32.dll", "ShutdownBlockReasonCreate"))
    set_ = create(hwnd_, reason.c_str());
}

ShutdownBlock::~ShutdownBlock() {
  if (!set_) return;
  if (auto destroy = LateBound<DestroyReason>("user32.dll", "ShutdownBlockReasonDestroy")) destroy(hwnd_);
}

}  // namespace winfw
