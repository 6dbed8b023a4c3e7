#include "winfw/app.h"

#include <vector>

#include "base/mbcs_text_win.h"
#include "base/module_path.h"

namespace winfw {

App* App::current_ = nullptr;

App::App() { current_ = this; }

App::~App() {
  if (current_ == this) current_ = nullptr;
}

int App::Run(HINSTANCE instance) {
  instance_ = instance;
  name_ = mbcs::FileTitleOf(ModuleFileName(), mbcs::IsLeadByteSystem);
  if (InitInstance()) {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  return 0;
}

std::wstring LoadResourceStringWide(UINT id) {
  HINSTANCE instance = App::Current() ? App::Current()->Instance() : GetModuleHandleA(nullptr);
  const wchar_t* text = nullptr;
  // A size of 0 asks for the resource's own read-only copy, which is not NUL-terminated.
  const int length = LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
  return length > 0 ? std::wstring(text, length) : std::wstring();
}

std::string LoadResourceString(UINT id) {
  HINSTANCE instance = App::Current() ? App::Current()->Instance() : GetModuleHandleA(nullptr);
  // LoadStringA cuts a string to the buffer and says only how much it copied: grow until there is room to spare.
  std::vector<char> buffer(256);
  for (;;) {
    const int length = LoadStringA(instance, id, buffer.data(), static_cast<int>(buffer.size()));
    if (length <= 0) return std::string();
    if (static_cast<std::size_t>(length) + 2 < buffer.size() || buffer.size() >= 65536) {
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string FormatResourceStrings(UINT id, std::initializer_list<std::string> values) {
  std::string text = LoadResourceString(id);
  std::size_t from = 0;
  for (const std::string& value : values) {
    const std::size_t at = text.find("%s", from);
    if (at == std::string::npos) break;
    text.replace(at, 2, value);
    // A value that holds "%s" itself is not filled in again.
    from = at + value.size();
  }
  return text;
}

std::string FormatResourceString(UINT id, const std::string& value) { return FormatResourceStrings(id, {value}); }

int AppMessageBox(HWND owner, const std::string& text, UINT type) {
  const char* caption = App::Current() ? App::Current()->Name().c_str() : "";
  return MessageBoxA(owner, text.c_str(), caption, type);
}

int AppMessageBoxWide(HWND owner, const std::wstring& text, UINT type) {
  const std::wstring caption = mbcs::ToWide(App::Current() ? App::Current()->Name() : std::string());
  return MessageBoxW(owner, text.c_str(), caption.c_str(), type);
}

std::string SystemErrorText(DWORD error) {
  char* text = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message(text ? text : "", text ? length : 0);
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  return message;
}

std::string ModuleFileName() {
  // A path longer than MAX_PATH comes back truncated; grow until it fits.
  std::vector<char> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size() - 1);
    const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), size);
    if (length < size || buffer.size() > 32768) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace winfw

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  winfw::App* app = winfw::App::Current();
  return app ? app->Run(instance) : 1;
}
