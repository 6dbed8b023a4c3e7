#include "burnlark_fixture.h"

#include <algorithm>
#include <cstdlib>

namespace {

std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? driver::UnixToWindowsPath(value) : std::string();
}

int CountLines(const std::string& text, const std::string& prefix) {
  int count = 0;
  for (std::size_t pos = 0; (pos = text.find(prefix, pos)) != std::string::npos; pos += prefix.size()) {
    if (pos == 0 || text[pos - 1] == '\n') ++count;
  }
  return count;
}

}  // namespace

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

void BurnlarkTest::InstallFakeTool(const std::string& script) {
  const std::string fake = FromEnvironment("FAKE_AVRDUDE_EXE");
  ASSERT_TRUE(CopyFileA(fake.c_str(), Path("avrdude.exe").c_str(), FALSE));
  driver::WriteFileBytes(Path("fake-avrdude.script"), script);
}

void BurnlarkTest::InstallRealTool(const std::string& settings) {
  const std::string bridge = FromEnvironment("AVRDUDE_BRIDGE_EXE");
  ASSERT_TRUE(CopyFileA(bridge.c_str(), Path("avrdude.exe").c_str(), FALSE));
  if (!settings.empty()) driver::WriteFileBytes(Path("avrdude-bridge.env"), settings);
}

void BurnlarkTest::Launch() { ASSERT_TRUE(app_.Start(Path("Burnlark.exe"), folder_)); }

std::string BurnlarkTest::WriteChipAndWait(const std::string& command, int seconds) {
  const int before = FakeRunsEnded();
  app_.Click(IDC_WRITE_CHIP);
  std::string shown;
  driver::WaitUntil(
      [&] {
        if (FakeRunsEnded() <= before) return false;
        shown = app_.Text(IDC_OUTPUT);
        return shown == CommandAndFakeOutput(command);
      },
      std::chrono::seconds(seconds));
  return shown;
}

std::string BurnlarkTest::CommandAndFakeOutput(const std::string& command) const {
  std::string bytes = FakeOutput();
  bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
  return command + bytes;
}

int BurnlarkTest::FakeRunsStarted() const { return CountLines(FakeLog(), "BEGIN "); }

int BurnlarkTest::FakeRunsEnded() const { return CountLines(FakeLog(), "END "); }
