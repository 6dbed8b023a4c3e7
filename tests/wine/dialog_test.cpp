// The main dialog as a user meets it: what it shows, the preview, the About
// box and the ways to leave it.
#include <utility>

#include "burnlark_fixture.h"
#include "winfw/window.h"
#include "ending_ways.h"

namespace {

const char kWelcome[] =
    "欢迎使用AVRDUDE的USBASP快速写操作工具。\r\n"
    "请把本执行程序和avrdude.exe 放同一目录。\r\n"
    "然后选择你要写入芯片的hex文件和芯片型号，\r\n"
    "输出区可以看到将要执行的命令。\r\n"
    "如果文件名为空白则代表不写。\r\n"
    "软件在打开的时候保留你上一次的设置。\r\n"
    "大部分时候你只要按\"写芯片\"一个键就可以完成工作。\r\n"
    "芯片型号请到config.ini里MCUTypeString项，按avrdude原参数的命名规则添加，\r\n"
    "用逗号分隔。本软件只支持简单的一键写芯片功能，本是自用软件，\r\n"
    "用得上的朋友随便用，用不上的朋友不要见怪。呵呵。\r\n"
    "谢谢！\r\n"
    "\r\n"
    "burnlark@example.org";

using DialogTest = BurnlarkTest;

INT_PTR CALLBACK InertDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

TEST_F(DialogTest, OpensWithItsTextsDefaultsAndWelcome) {
  Launch();
  EXPECT_EQ(app_.WindowText(app_.Dialog()), "AVRDUDE的USBASP快速写工具");
  EXPECT_EQ(app_.Text(IDC_OUTPUT), kWelcome);
  EXPECT_EQ(app_.Text(IDC_FLASH_FILE), "你的程序.hex");
  EXPECT_EQ(app_.Text(IDC_EEPROM_FILE), "你的EEPROM.hex");
  EXPECT_EQ(app_.ComboEntries(IDC_MCU_TYPE), (std::vector<std::string>{"2313", "m8"}));
  EXPECT_EQ(app_.ComboSelection(IDC_MCU_TYPE), 1);

  EXPECT_EQ(app_.Text(IDCANCEL), "退出");
  EXPECT_EQ(app_.Text(IDC_WRITE_CHIP), "写芯片");
  EXPECT_EQ(app_.Text(IDC_BROWSE_FLASH), "浏览...");
  EXPECT_EQ(app_.Text(IDC_BROWSE_EEPROM), "浏览...");
  EXPECT_EQ(app_.Item(IDOK), nullptr) << "no control has id 1";

  // The Exit button, the first tab stop, has the focus.
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(app_.Dialog(), nullptr), &info));
  EXPECT_EQ(info.hwndFocus, app_.Item(IDCANCEL));

  const LONG style = GetWindowLongW(app_.Dialog(), GWL_STYLE);
  EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
  EXPECT_NE(GetWindowLongW(app_.Dialog(), GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
}

TEST_F(DialogTest, ControlsStandWhereTheTemplatePutsThem) {
  Launch();
  struct Place {
    int id;
    int x, y, width, height;  // dialog units; height 0: not checked (a closed drop-down list)
  };
  const Place places[] = {
      {IDCANCEL, 301, 125, 41, 18},         {IDC_FLASH_FILE, 12, 17, 292, 12}, {IDC_EEPROM_FILE, 12, 59, 292, 12},
      {IDC_WRITE_CHIP, 249, 126, 41, 18},   {IDC_MCU_TYPE, 12, 98, 84, 0},     {IDC_BROWSE_FLASH, 305, 16, 32, 15},
      {IDC_BROWSE_EEPROM, 305, 58, 32, 15}, {IDC_OUTPUT, 12, 167, 325, 159},
  };
  auto rectOf = [&](int id) {
    RECT r;
    GetWindowRect(app_.Item(id), &r);
    MapWindowPoints(nullptr, app_.Dialog(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  // Dialog units in pixels, from the template's font, converted by Windows
  // itself: MapDialogRect answers only for a dialog of the calling process,
  // so the test makes its own hidden copy of the template.
  HMODULE resources = LoadLibraryExA(Path("Burnlark.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(resources, nullptr);
  // The template's class, here without its icons.
  ASSERT_TRUE(winfw::RegisterDialogClass(L"" BURNLARK_DIALOG_CLASS, 0, resources));
  HWND copy = CreateDialogParamA(resources, MAKEINTRESOURCEA(IDD_MAIN_DIALOG), nullptr, InertDialogProc, 0);
  ASSERT_NE(copy, nullptr);
  ShowWindow(copy, SW_HIDE);
  RECT units = {0, 0, 4000, 8000};
  ASSERT_TRUE(MapDialogRect(copy, &units));
  DestroyWindow(copy);
  FreeLibrary(resources);
  const double unitX = units.right / 4000.0, unitY = units.bottom / 8000.0;
  ASSERT_GT(unitX, 1.0);
  ASSERT_GT(unitY, 1.0);
  for (const Place& p : places) {
    const RECT r = rectOf(p.id);
    EXPECT_NEAR(r.left, p.x * unitX, 2) << p.id;
    EXPECT_NEAR(r.top, p.y * unitY, 2) << p.id;
    EXPECT_NEAR(r.right - r.left, p.width * unitX, 2) << p.id;
    if (p.height) {
      EXPECT_NEAR(r.bottom - r.top, p.height * unitY, 2) << p.id;
    }
  }
  RECT client;
  GetClientRect(app_.Dialog(), &client);
  EXPECT_NEAR(client.right, 360 * unitX, 2);
  EXPECT_NEAR(client.bottom, 342 * unitY, 2);

  // Relations a user sees, whatever the numbers: each Browse button sits just
  // right of its edit, on the same line, and the output area spans from the
  // edits' left edge to the buttons' right edge.
  const std::pair<int, int> editsAndButtons[] = {{IDC_FLASH_FILE, IDC_BROWSE_FLASH},
                                                 {IDC_EEPROM_FILE, IDC_BROWSE_EEPROM}};
  for (const auto& row : editsAndButtons) {
    const RECT edit = rectOf(row.first), browse = rectOf(row.second);
    EXPECT_GE(browse.left, edit.right) << "the Browse button overlaps its edit";
    EXPECT_LE(browse.left - edit.right, 2 * unitX) << "the Browse button stands apart from its edit";
    EXPECT_LT(browse.top, edit.bottom) << "the Browse button is not on its edit's line";
    EXPECT_GT(browse.bottom, edit.top) << "the Browse button is not on its edit's line";
  }
  const RECT output = rectOf(IDC_OUTPUT);
  EXPECT_NEAR(output.left, rectOf(IDC_FLASH_FILE).left, 1);
  EXPECT_NEAR(output.right, rectOf(IDC_BROWSE_FLASH).right, 1);
}

TEST_F(DialogTest, EditsAndChoicesShowThePreview) {
  Launch();
  struct Step {
    const char* what;
    int id;             // the edit typed into, or the list
    std::string typed;  // for the list: the index chosen, as text
    std::string output;
  };
  const Step steps[] = {
      {"program file", IDC_FLASH_FILE, "a.hex",
       "avrdude -p m8 -c usbasp -U flash:w:a.hex:a -U eeprom:w:你的EEPROM.hex:a\r\n"},
      {"eeprom file", IDC_EEPROM_FILE, "b.hex", "avrdude -p m8 -c usbasp -U flash:w:a.hex:a -U eeprom:w:b.hex:a\r\n"},
      {"other type", IDC_MCU_TYPE, "0", "avrdude -p 2313 -c usbasp -U flash:w:a.hex:a -U eeprom:w:b.hex:a\r\n"},
      {"no eeprom", IDC_EEPROM_FILE, "", "avrdude -p 2313 -c usbasp -U flash:w:a.hex:a \r\n"},
      {"neither", IDC_FLASH_FILE, "", "avrdude -p 2313 -c usbasp \r\n"},
      {"blanks only", IDC_FLASH_FILE, "   ", "avrdude -p 2313 -c usbasp \r\n"},
      {"path with blanks", IDC_FLASH_FILE, "C:\\My Files\\a.hex",
       "avrdude -p 2313 -c usbasp -U \"flash:w:C:\\My Files\\a.hex:a\" \r\n"},
      {"chinese folder", IDC_EEPROM_FILE, "C:\\固件\\e.hex",
       "avrdude -p 2313 -c usbasp -U \"flash:w:C:\\My Files\\a.hex:a\" -U eeprom:w:C:\\固件\\e.hex:a\r\n"},
  };
  for (const Step& step : steps) {
    if (step.id == IDC_MCU_TYPE) {
      app_.ChooseComboEntry(step.id, std::stoi(step.typed));
    } else {
      app_.SetText(step.id, step.typed);
    }
    EXPECT_EQ(app_.Text(IDC_OUTPUT), step.output) << step.what;
  }
}

// The edits hold what was typed, blanks and caret included; the trims (a
// trailing blank of the program file, a leading one of the EEPROM file) apply
// to the command and the saved value.
TEST_F(DialogTest, TypedNamesStayAsTypedAndOnlyTheCommandIsTrimmed) {
  Launch();
  struct Case {
    int id;
    std::string typed;
  };
  const Case typedKeyByKey[] = {{IDC_FLASH_FILE, "D:\\My Files\\a.hex "}, {IDC_EEPROM_FILE, "  D:\\固件 2\\b.hex"}};
  for (const Case& c : typedKeyByKey) {
    app_.SetText(c.id, "");
    app_.TypeText(c.id, c.typed);
    EXPECT_EQ(app_.Text(c.id), c.typed);
    DWORD start = 0, end = 0;
    SendMessageW(app_.Item(c.id), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(end, driver::Widen(c.typed).size()) << "the caret left the end of " << c.typed;
  }
  EXPECT_EQ(app_.Text(IDC_OUTPUT),
            "avrdude -p m8 -c usbasp -U \"flash:w:D:\\My Files\\a.hex:a\" -U \"eeprom:w:D:\\固件 2\\b.hex:a\"\r\n");

  const Case set[] = {
      {IDC_FLASH_FILE, "a.hex \t"},  {IDC_FLASH_FILE, " a.hex"},
      {IDC_FLASH_FILE, "程序　"},  // an ideographic space is not trimmed
      {IDC_EEPROM_FILE, " \tb.hex"}, {IDC_EEPROM_FILE, "b.hex "},
      {IDC_EEPROM_FILE, "   "},
  };
  for (const Case& c : set) {
    app_.SetText(c.id, c.typed);
    EXPECT_EQ(app_.Text(c.id), c.typed);
  }
  EXPECT_EQ(app_.Text(IDC_OUTPUT), "avrdude -p m8 -c usbasp -U flash:w:程序　:a \r\n");

  app_.SetText(IDC_FLASH_FILE, "a.hex  ");
  app_.SetText(IDC_EEPROM_FILE, "  b.hex ");
  app_.Click(IDCANCEL);
  ASSERT_TRUE(app_.WaitForExit(15000));
  const std::string config = Config();
  EXPECT_NE(config.find("SrcFilename=a.hex\r\n"), std::string::npos) << config;
  EXPECT_NE(config.find("SrcEEPROMFilename=b.hex"), std::string::npos) << config;
}

// Enter in an edit or the list does nothing (it would end the dialog and lose
// what was typed); on a focused button it presses that button.
TEST_F(DialogTest, EnterNeverEndsTheProgram) {
  Launch();
  app_.TypeText(IDC_FLASH_FILE, "typed.hex");
  for (int id : {IDC_FLASH_FILE, IDC_EEPROM_FILE, IDC_MCU_TYPE, IDC_OUTPUT}) {
    app_.Focus(id);
    app_.PressKey(id, VK_RETURN);
    ASSERT_TRUE(app_.Responds(5000));
    Sleep(300);
    EXPECT_TRUE(app_.Running()) << "Enter in control " << id << " ended the program";
  }
  EXPECT_EQ(app_.Text(IDC_FLASH_FILE), "typed.hex");
  EXPECT_EQ(app_.WaitForOwnedDialog(500), nullptr) << "Enter in an edit opened something";

  app_.Focus(IDC_BROWSE_FLASH);
  app_.PressKey(IDC_BROWSE_FLASH, VK_RETURN);
  HWND browse = app_.WaitForOwnedDialog(10000);
  ASSERT_NE(browse, nullptr) << "Enter on the focused Browse button did not press it";
  PostMessageW(browse, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(driver::WaitUntil([&] { return !IsWindow(browse); }, std::chrono::seconds(10)));
  EXPECT_EQ(app_.Text(IDC_FLASH_FILE), "typed.hex");
  EXPECT_TRUE(app_.Running());
}

TEST_F(DialogTest, AboutBoxOpensFromTheSystemMenu) {
  Launch();
  app_.SystemCommand(IDM_ABOUT);
  HWND about = app_.WaitForOwnedDialog(10000);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(app_.WindowText(about), "关于 Burnlark");
  const auto texts = driver::StaticTexts(about);
  // The version the version resource carries, not one written by hand.
  const std::string exe = driver::FromEnvironment("BURNLARK_EXE");
  std::vector<char> info(GetFileVersionInfoSizeA(exe.c_str(), nullptr));
  ASSERT_TRUE(GetFileVersionInfoA(exe.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &size));
  const std::string version =
      std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
      std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Burnlark " + version + " 版"), texts.end()) << version;
  PostMessageW(GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
  EXPECT_TRUE(driver::WaitUntil([&] { return !IsWindow(about); }, std::chrono::seconds(10)));
  EXPECT_TRUE(app_.Running()) << "closing the About box leaves the program open";
}

// asInvoker: without it a 32-bit program counts as a legacy one and its
// writes under Program Files go to the VirtualStore. PerMonitorV2 keeps the
// dialog sharp on a monitor of another scale, dpiAware the older systems.
TEST(ManifestTest, AsksForNoElevationAndIsAwareOfEachMonitorsDpi) {
  const std::string exe = driver::FromEnvironment("BURNLARK_EXE");
  ASSERT_FALSE(exe.empty());
  HMODULE image = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(image, nullptr);
  HRSRC found = FindResourceA(image, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr);
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(image, found)));
  const std::string manifest(bytes, SizeofResource(image, found));
  FreeLibrary(image);
  for (const char* part :
       {"<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
        "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2<",
        "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true<"}) {
    EXPECT_TRUE(driver::Contains(manifest, part)) << part;
  }
}

class EndingTest : public BurnlarkTest, public testing::WithParamInterface<EndingWay> {};

TEST_P(EndingTest, EndsTheProgramAndWritesTheSettings) {
  Launch();
  app_.SetText(IDC_FLASH_FILE, "x.hex");
  GetParam().end(app_);
  DWORD code = 1;
  ASSERT_TRUE(app_.WaitForExit(15000, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_NE(Config().find("SrcFilename=x.hex"), std::string::npos) << Config();
}

INSTANTIATE_TEST_SUITE_P(Ways, EndingTest, testing::ValuesIn(kEndingWays), EndingWayName);

}  // namespace
