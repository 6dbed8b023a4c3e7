#include "winfw/file_bytes.h"

#include "base/mbcs_text_win.h"
#include "winfw/handle.h"

namespace winfw {

std::optional<std::string> ReadWholeFile(const std::string& name, std::size_t limit, DWORD& error) {
  const Handle file(CreateFileW(mbcs::ToWide(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  std::string bytes;
  char block[16384];
  for (;;) {
    DWORD got = 0;
    if (!file.IsValid() || !ReadFile(file.Get(), block, sizeof block, &got, nullptr)) {
      error = GetLastError();
      return std::nullopt;
    }
    if (got == 0) return bytes;
    if (bytes.size() + got > limit) {
      error = 0;
      return std::nullopt;
    }
    bytes.append(block, got);
  }
}

}  // namespace winfw
