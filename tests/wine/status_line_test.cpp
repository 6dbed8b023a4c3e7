// The status line beside "写芯片": the run under way, then its outcome in
// colour, readable from across the bench; emptied when the command changes.
#include <map>
#include <regex>

#include "burnlark_fixture.h"

namespace {

enum class Colour { None, Green, Red, Blue, Dark };

const char* Name(Colour c) {
  static const char* const kNames[] = {"none", "green", "red", "blue", "dark"};
  return kNames[static_cast<int>(c)];
}

// What the user sees: the commonest strongly coloured pixel on the screen
// inside the status line, read back from the display.
Colour SeenColour(HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  HDC screen = GetDC(nullptr);
  std::map<Colour, int> counts;
  for (LONG y = rect.top; y < rect.bottom; ++y) {
    for (LONG x = rect.left; x < rect.right; ++x) {
      const COLORREF pixel = GetPixel(screen, x, y);
      const int r = GetRValue(pixel), g = GetGValue(pixel), b = GetBValue(pixel);
      if (r + g + b < 120) {
        ++counts[Colour::Dark];
      } else if (g > 90 && r < 60 && b < 60) {
        ++counts[Colour::Green];
      } else if (r > 150 && g < 60 && b < 60) {
        ++counts[Colour::Red];
      } else if (b > 120 && r < 60 && g < 110) {
        ++counts[Colour::Blue];
      }
    }
  }
  ReleaseDC(nullptr, screen);
  Colour best = Colour::None;
  int most = 5;  // a few stray pixels are no text
  for (const auto& [colour, count] : counts) {
    if (count > most) best = colour, most = count;
  }
  return best;
}

class StatusLineTest : public BurnlarkTest {
 protected:
  std::string Status() const { return app_.Text(IDC_STATUS); }

  // Runs the fake tool with `script` on the names given and waits for the status to settle.
  void Run(const std::string& script, const std::string& flash, const std::string& eeprom = "") {
    InstallFakeTool(script);
    app_.SetText(IDC_FLASH_FILE, flash);
    app_.SetText(IDC_EEPROM_FILE, eeprom);
    const int before = FakeRunsStarted();
    app_.Click(IDC_WRITE_CHIP);
    // A tool that lingers is ended, so it never says that it ended itself.
    ASSERT_TRUE(driver::WaitUntil([&] { return FakeRunsStarted() > before; }, std::chrono::seconds(30)));
    WaitForRunEnd();
    ASSERT_TRUE(driver::WaitUntil([&] { return IsWindowEnabled(app_.Item(IDC_WRITE_CHIP)) != FALSE; },
                                  std::chrono::seconds(10)));
  }
};

TEST_F(StatusLineTest, SaysHowEachRunEndedInItsColour) {
  const char kBars[] =
      "err Writing | ################################################## | 100% 0.10s\n"
      "err Reading | ################################################## | 100% 0.10s\n";
  struct Case {
    const char* what;
    std::string script, flash;
    const char* pattern;  // the whole status line
    Colour colour;
  };
  const Case cases[] = {
      {"success", std::string(kBars) + "exit 0\n", "a.hex", "写芯片成功 · [0-9]+\\.[0-9] 秒", Colour::Green},
      {"failure with its cause", "err avrdude error: cannot find USB device with vid=0x16c0 pid=0x5dc\nexit 1\n",
       "a.hex", "写芯片失败 · [0-9]+\\.[0-9] 秒 · 找不到 USBasp", Colour::Red},
      {"wrong chip", "err avrdude error: expected signature for AT90S2313 is 1E 91 01\nexit 1\n", "a.hex",
       "写芯片失败 · [0-9]+\\.[0-9] 秒 · 芯片型号不对", Colour::Red},
      {"failure without a known cause", "exit 3\n", "a.hex", "写芯片失败 · [0-9]+\\.[0-9] 秒", Colour::Red},
      {"nothing written", "exit 0\n", "", "连接正常，没有写入 · [0-9]+\\.[0-9] 秒", Colour::Blue},
      {"still runs", "close-output\nsleep 4000\nexit 0\n", "a.hex", "结果不明：avrdude 仍在运行", Colour::Blue},
  };
  Launch();
  EXPECT_EQ(Status(), "") << "the status line speaks before any run";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Run(c.script, c.flash));
    const std::string status = Status();
    EXPECT_TRUE(std::regex_match(status, std::regex(c.pattern))) << status;
    EXPECT_STREQ(Name(SeenColour(app_.Item(IDC_STATUS))), Name(c.colour)) << status;
  }
}

TEST_F(StatusLineTest, ShowsTheProgressDuringTheRunAndIsEmptiedByAnEdit) {
  InstallFakeTool(
      "err Writing | #########################\n"
      "sleep 3000\n"
      "err ######################### | 100% 0.10s\n"
      "exit 0\n");
  Launch();
  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "");
  app_.Click(IDC_WRITE_CHIP);
  std::smatch percent;
  std::string status;
  ASSERT_TRUE(driver::WaitUntil(
      [&] {
        status = Status();
        return std::regex_match(status, percent, std::regex("正在写芯片… ([0-9]+)%")) && percent[1] != "0";
      },
      std::chrono::seconds(20)))
      << status;
  EXPECT_EQ(FakeRunsEnded(), 0) << "the run ended before its progress was seen";
  EXPECT_STREQ(Name(SeenColour(app_.Item(IDC_STATUS))), Name(Colour::Dark)) << status;
  WaitForRunEnd();
  ASSERT_TRUE(driver::WaitUntil([&] { return Status().rfind("写芯片成功", 0) == 0; }, std::chrono::seconds(10)))
      << Status();

  // Any edit that changes the command empties it: it must not speak of another command.
  app_.TypeText(IDC_FLASH_FILE, "x");
  EXPECT_EQ(Status(), "");
}

// How many rows of the status line hold strongly coloured pixels: the height
// of its text as the user sees it.
int InkRows(HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  HDC screen = GetDC(nullptr);
  int rows = 0;
  for (LONG y = rect.top; y < rect.bottom; ++y) {
    for (LONG x = rect.left; x < rect.right; ++x) {
      const COLORREF pixel = GetPixel(screen, x, y);
      if (GetGValue(pixel) > 90 && GetRValue(pixel) < 60 && GetBValue(pixel) < 60) {
        ++rows;
        break;
      }
    }
  }
  ReleaseDC(nullptr, screen);
  return rows;
}

// Moved to a monitor at 150 %, the status line's text grows with it and keeps
// its colour: the dialog manager's plain font does not stay on it.
TEST_F(StatusLineTest, GrowsWithTheScaleOfTheMonitorTheWindowMovesTo) {
  Launch();
  ASSERT_NO_FATAL_FAILURE(Run(std::string("exit 0\n"), "a.hex"));
  const int before = InkRows(app_.Item(IDC_STATUS));
  ASSERT_GT(before, 5) << Status();
  ASSERT_TRUE(app_.SendToDialog(WM_DPICHANGED, MAKEWPARAM(144, 144), 0, 10000));
  int after = 0;
  EXPECT_TRUE(driver::WaitUntil([&] { return (after = InkRows(app_.Item(IDC_STATUS))) * 4 >= before * 5; },
                                std::chrono::seconds(5)))
      << before << " rows at 96 DPI, " << after << " after the move to 144";
  EXPECT_STREQ(Name(SeenColour(app_.Item(IDC_STATUS))), Name(Colour::Green)) << Status();
  EXPECT_TRUE(app_.Responds(5000));
}

}  // namespace
