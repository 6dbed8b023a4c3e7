// A test that hangs would otherwise hold the whole run until CTest's limit
// and end it without saying which test it was. This names the test, fails
// the run at once and leaves the rest of the time to the caller.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "resource.h"

namespace {

// A window's text in the system's code page, at most `most` bytes from its end.
std::string TextOf(HWND window, std::size_t most) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) return "(no answer)";
  std::wstring text(length + 1, L'\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]), SMTO_ABORTIFHUNG, 2000,
                           &got)) {
    return "(no answer)";
  }
  text.resize(got);
  if (text.size() > most) text.erase(0, text.size() - most);
  std::string bytes(text.size() * 4 + 1, '\0');
  bytes.resize(WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0],
                                   static_cast<int>(bytes.size()), nullptr, nullptr));
  return bytes;
}

// What the windows of the programs the test started showed when it hung:
// whether each answers, and a dialog's status line and the end of its output.
BOOL CALLBACK PrintWindow(HWND window, LPARAM) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
  wchar_t className[64] = L"";
  GetClassNameW(window, className, 64);
  if (std::wstring(className) != L"#32770" && std::wstring(className) != L"" BURNLARK_DIALOG_CLASS) return TRUE;
  DWORD_PTR ignored = 0;
  const bool answers = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored) != 0;
  std::printf("  window of process %lu: \"%s\", %s\n", static_cast<unsigned long>(process), TextOf(window, 80).c_str(),
              answers ? "answers" : "DOES NOT ANSWER");
  if (answers && GetDlgItem(window, IDC_STATUS)) {
    std::printf("    status: %s\n    output ends: %s\n", TextOf(GetDlgItem(window, IDC_STATUS), 200).c_str(),
                TextOf(GetDlgItem(window, IDC_OUTPUT), 400).c_str());
  }
  return TRUE;
}

// The longest test takes about a minute and a half here; a slow machine gets
// twice that and more before a test counts as hung. BURNLARK_TEST_HUNG_AFTER_S
// sets it otherwise, to see the watch itself at work.
ULONGLONG HungAfterMs() {
  char seconds[16] = "";
  if (GetEnvironmentVariableA("BURNLARK_TEST_HUNG_AFTER_S", seconds, sizeof seconds) == 0) return 300000;
  const unsigned long value = std::strtoul(seconds, nullptr, 10);
  return value ? value * 1000ULL : 300000;
}

class HangWatch : public testing::EmptyTestEventListener {
 public:
  HangWatch() {
    InitializeCriticalSection(&lock_);
    const HANDLE thread = CreateThread(nullptr, 0, &HangWatch::Watch, this, 0, nullptr);
    if (thread) CloseHandle(thread);
  }

 private:
  void OnTestStart(const testing::TestInfo& test) override {
    SetName(std::string(test.test_suite_name()) + "." + test.name());
    startedAt_.store(GetTickCount64());
  }
  void OnTestEnd(const testing::TestInfo&) override { startedAt_.store(0); }

  void SetName(const std::string& name) {
    EnterCriticalSection(&lock_);
    name_ = name;
    LeaveCriticalSection(&lock_);
  }

  static DWORD WINAPI Watch(void* self) {
    auto* watch = static_cast<HangWatch*>(self);
    const ULONGLONG hungAfterMs = HungAfterMs();
    for (;;) {
      Sleep(1000);
      const ULONGLONG started = watch->startedAt_.load();
      if (started == 0 || GetTickCount64() - started < hungAfterMs) continue;
      EnterCriticalSection(&watch->lock_);
      std::printf("\n[  HUNG    ] %s ran for %lu s; the run ends here\n", watch->name_.c_str(),
                  static_cast<unsigned long>(hungAfterMs / 1000));
      LeaveCriticalSection(&watch->lock_);
      EnumWindows(PrintWindow, 0);
      std::fflush(stdout);
      // The programs the test started die with the Wine session the caller ends.
      TerminateProcess(GetCurrentProcess(), 3);
    }
  }

  CRITICAL_SECTION lock_;
  std::string name_;
  std::atomic<ULONGLONG> startedAt_{0};
};

// Before gtest_main's RUN_ALL_TESTS: the listeners take ownership.
const bool kWatching = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new HangWatch);
  return true;
}();

}  // namespace
