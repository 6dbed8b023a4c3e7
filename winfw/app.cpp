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
  name_ = mbcs::FileTitleOf(ModuleFileName(), mbcs::IsLeadByteCp936);
  if (InitInstance()) {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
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

// In code page 936 whatever the system's: LoadStringA would give the
// system's code page, question marks on an English Windows.
std::string LoadResourceString(UINT id) { return mbcs::ToCp936(LoadResourceStringWide(id)); }

std::string FormatResourceStrings(UINT id, const std::vector<std::string>& values) {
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
  return AppMessageBoxWide(owner, mbcs::ToWide(text), type);
}

int AppMessageBoxWide(HWND owner, const std::wstring& text, UINT type) {
  const std::wstring caption = mbcs::ToWide(App::Current() ? App::Current()->Name() : std::string());
  return MessageBoxW(owner, text.c_str(), caption.c_str(), type);
}

std::string SystemErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = mbcs::ToCp936(std::wstring(text ? text : L"", text ? length : 0));
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  return message;
}

std::string ModuleFileName() {
  // A path longer than MAX_PATH comes back truncated; grow until it fits.
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size() - 1);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (length < size || buffer.size() > 32768) return mbcs::ToCp936(std::wstring(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace winfw

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  winfw::App* app = winfw::App::Current();
  return app ? app->Run(instance) : 1;
}
