#include "burnlark_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

using driver::CountLines;
using driver::FromEnvironment;

// The ARG lines of the last run in the fake tool's log, still escaped.
std::vector<std::string> LastRunArguments(const std::string& log) {
  const std::size_t begin = log.rfind("BEGIN ");
  std::vector<std::string> args;
  if (begin == std::string::npos) return args;
  for (std::size_t pos = begin; (pos = log.find("\nARG ", pos)) != std::string::npos;) {
    pos += 5;
    const std::size_t end = log.find_first_of("\r\n", pos);
    args.push_back(log.substr(pos, end - pos));
  }
  return args;
}

// `count` bytes of the fake tool's numbered burst lines.
std::string BurstBytes(unsigned long count) {
  std::string bytes;
  char line[64];
  for (unsigned n = 0; bytes.size() < count; n = (n + 1) % 1000000) {
    std::snprintf(line, sizeof line, "line %06u abcdefghijklmnopqrstuvwxyz0123456789\r\n", n);
    bytes += line;
  }
  bytes.resize(count);
  return bytes;
}

constexpr int kFileNameCombo = 0x47C;  // cmb13, the Explorer-style dialog's name box
constexpr int kFileNameEdit = 0x480;   // edt1, where there is no combo

}  // namespace

HWND FileNameBox(HWND dialog) {
  HWND box = GetDlgItem(dialog, kFileNameCombo);
  return box ? box : GetDlgItem(dialog, kFileNameEdit);
}

void BurnlarkTest::SetUp() {
  const std::string exe = FromEnvironment("BURNLARK_EXE");
  ASSERT_FALSE(exe.empty()) << "BURNLARK_EXE names the program under test";
  std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& c : name) {
    if (c == '/') c = '-';
  }
  folder_ = driver::MakeTestFolder(name);
  ASSERT_FALSE(folder_.empty());
  ASSERT_TRUE(CopyFileA(exe.c_str(), Path("Burnlark.exe").c_str(), FALSE));
}

void BurnlarkTest::TearDown() {
  EXPECT_EQ(FakeWritesFailed(), 0) << "Burnlark stopped reading the tool's output while the tool still wrote:\n"
                                   << FakeLog();
}

void BurnlarkTest::InstallFakeTool(const std::string& script) {
  const std::string fake = FromEnvironment("FAKE_AVRDUDE_EXE");
  ASSERT_TRUE(CopyFileA(fake.c_str(), Path("avrdude.exe").c_str(), FALSE));
  driver::WriteFileBytes(Path("fake-avrdude.script"), script);
  script_ = script;
}

void BurnlarkTest::InstallRealTool(const std::string& settings) {
  const std::string bridge = FromEnvironment("AVRDUDE_BRIDGE_EXE");
  ASSERT_TRUE(CopyFileA(bridge.c_str(), Path("avrdude.exe").c_str(), FALSE));
  // avrdude 7.3 as built for Linux by scripts/avrdude-win.sh, not whatever
  // /usr/bin/avrdude the machine may have.
  const char* builds = std::getenv("AVRDUDE_WIN_DIR");
  ASSERT_TRUE(builds && *builds) << "AVRDUDE_WIN_DIR names the avrdude builds of scripts/avrdude-win.sh";
  driver::WriteFileBytes(Path("avrdude-bridge.env"), "AVRDUDE=" + std::string(builds) + "/linux/avrdude\n" + settings);
}

void BurnlarkTest::Launch(const std::wstring& arguments) {
  ASSERT_TRUE(app_.Start(Path("Burnlark.exe"), folder_, arguments));
}

void BurnlarkTest::WaitForRunEnd(int seconds) {
  EXPECT_TRUE(driver::WaitUntil([&] { return app_.ChildProcesses() == 0; }, std::chrono::seconds(seconds)))
      << "the tool still runs";
  // The loop notices the broken pipe within one pause between reads.
  Sleep(500);
}

bool BurnlarkTest::WaitForInputsBack(int seconds) {
  return driver::WaitUntil([&] { return IsWindowEnabled(app_.Item(IDC_WRITE_CHIP)) != FALSE; },
                           std::chrono::seconds(seconds));
}

std::string BurnlarkTest::WriteChipAndWait(const std::string& command, int seconds) {
  const int before = FakeRunsEnded();
  // What an earlier run wrote is no longer in the output area.
  DeleteFileA(Path("fake-avrdude.out").c_str());
  if (!app_.Click(IDC_WRITE_CHIP)) return app_.Text(IDC_OUTPUT);
  EXPECT_TRUE(driver::WaitUntil([&] { return FakeRunsEnded() > before; }, std::chrono::seconds(seconds)))
      << "the tool did not run to its end";
  // Once the tool has ended, what is left of its output is shown in moments.
  EXPECT_TRUE(WaitForInputsBack(30)) << "the write button is still disabled 30 s after the tool ended";
  WaitForRunEnd(seconds);
  const std::string expected = AfterSuccessfulRun(command);
  const std::string shown = app_.Text(IDC_OUTPUT);
  EXPECT_TRUE(shown == expected) << "Burnlark's output area is not the command followed by every byte the tool "
                                    "was to write: it shows "
                                 << shown.size() << " bytes, the command and the script make " << expected.size()
                                 << "; the tool got " << FakeOutput().size() << " bytes out, " << FakeWritesFailed()
                                 << " writes failed";
  return shown;
}

std::string BurnlarkTest::CommandAndFakeOutput(const std::string& command) const {
  std::string bytes;
  std::istringstream lines(script_);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    line.erase(0, first);
    const std::size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    std::istringstream words(rest);
    std::string text;
    if (verb == "out" || verb == "err" || verb == "outraw" || verb == "errraw") {
      EXPECT_TRUE(fake_avrdude::Unescape(rest, text)) << line;
      bytes += text + (verb.size() == 3 ? "\r\n" : "");
    } else if (verb == "crt") {
      EXPECT_TRUE(fake_avrdude::Unescape(rest.substr(std::min(rest.size(), rest.find(' ') + 1)), text)) << line;
      bytes += text + "\r\n";
    } else if (verb == "argv") {
      const std::vector<std::string> args = LastRunArguments(FakeLog());
      bytes += "argc=" + std::to_string(args.size() + 1) + "\r\n";
      for (std::size_t i = 0; i < args.size(); ++i) bytes += "argv[" + std::to_string(i + 1) + "]=" + args[i] + "\r\n";
    } else if (verb == "burst") {
      std::string stream;
      unsigned long count = 0;
      words >> stream >> count;
      bytes += BurstBytes(count);
    } else if (verb == "repeat") {
      // repeat <n> <ms> <stream> <text>: the text starts after the third blank.
      std::size_t at = 0;
      for (int blank = 0; blank < 3 && at != std::string::npos; ++blank) at = rest.find(' ', at ? at + 1 : 0);
      EXPECT_TRUE(fake_avrdude::Unescape(at == std::string::npos ? std::string() : rest.substr(at + 1), text)) << line;
      for (unsigned long i = 0, n = std::stoul(rest); i < n; ++i) bytes += text + "\r\n";
    } else if (verb == "close-output" || verb == "exit") {
      break;
    } else if (verb != "sleep") {
      ADD_FAILURE() << "the test cannot tell what this script line writes: " << line;
    }
  }
  bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
  return command + bytes;
}

int BurnlarkTest::FakeWritesFailed() const { return CountLines(FakeLog(), "WRITE-FAILED "); }

std::string BurnlarkTest::WithResult(const std::string& output, const std::string& result) {
  std::string text = output;
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  return text + "\r\n" + result + "\r\n";
}

int BurnlarkTest::FakeRunsStarted() const { return CountLines(FakeLog(), "BEGIN "); }

int BurnlarkTest::FakeRunsEnded() const { return CountLines(FakeLog(), "END "); }

std::string BurnlarkTest::Browse(int button, const std::string& name, bool confirm,
                                 const std::function<void()>& whileOpen) {
  std::wstring typed(MultiByteToWideChar(936, 0, name.c_str(), -1, nullptr, 0), L'\0');
  MultiByteToWideChar(936, 0, name.c_str(), -1, &typed[0], static_cast<int>(typed.size()));
  typed.resize(typed.size() - 1);
  return BrowseWide(button, typed, confirm, whileOpen);
}

std::vector<std::wstring> BurnlarkTest::BrowseFilters(int button) {
  constexpr int kFileTypeCombo = 0x470;  // cmb1
  app_.Click(button);
  HWND dialog = app_.WaitForOwnedDialog(20000);
  EXPECT_NE(dialog, nullptr);
  if (!dialog) return {};
  HWND types = nullptr;
  driver::WaitUntil([&] { return (types = GetDlgItem(dialog, kFileTypeCombo)) != nullptr; }, std::chrono::seconds(10));
  std::vector<std::wstring> entries;
  const LRESULT count = SendMessageW(types, CB_GETCOUNT, 0, 0);
  for (LRESULT index = 0; index < count; ++index) {
    std::wstring entry(SendMessageW(types, CB_GETLBTEXTLEN, index, 0) + 1, L'\0');
    entry.resize(SendMessageW(types, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(&entry[0])));
    entries.push_back(entry);
  }
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
  EXPECT_TRUE(driver::WaitUntil([&] { return !IsWindow(dialog); }, std::chrono::seconds(10)));
  return entries;
}

std::string BurnlarkTest::BrowseWide(int button, const std::wstring& typed, bool confirm,
                                     const std::function<void()>& whileOpen) {
  driver::Burnlark& app = app_;
  app.Click(button);
  HWND dialog = app.WaitForOwnedDialog(20000);
  EXPECT_NE(dialog, nullptr);
  if (!dialog) return std::string();
  HWND box = nullptr;
  driver::WaitUntil([&] { return (box = FileNameBox(dialog)) != nullptr; }, std::chrono::seconds(10));
  const std::string proposed = app.WindowText(box);
  // No hook places it: the modern dialog places itself, as Windows remembers it.
  if (whileOpen) whileOpen();
  if (confirm) {
    SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  } else {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
  }
  EXPECT_TRUE(driver::WaitUntil([&] { return !IsWindow(dialog); }, std::chrono::seconds(10)));
  return proposed;
}
