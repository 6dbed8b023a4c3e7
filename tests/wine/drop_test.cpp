// Files handed over from outside: dropped on the window, or named on the
// command line as "Open with" and a drop on the program's icon do.
#include <algorithm>

#include "burnlark_fixture.h"

namespace {

using driver::Contains;

std::string Preview(const std::string& flash, const std::string& eeprom, const std::string& mcu = "m8") {
  return "avrdude -p " + mcu + " -c usbasp -U flash:w:" + flash + ":a -U eeprom:w:" + eeprom + ":a\r\n";
}

const char kDefaultFlash[] = "你的程序.hex";
const char kDefaultEeprom[] = "你的EEPROM.hex";

// Characters that code page 936 has no bytes for: Thai, and an emoji (a surrogate pair).
const std::wstring kOutsideCp936 = L"\x0E01\x0E02 \xD83D\xDE00";
// A name no text can hold: half of a surrogate pair. NTFS allows it; Wine
// cannot make such a file, but a drop's names are refused before they are opened.
const std::wstring kNoText = L"\x0E01\xDC00";

class DropTest : public BurnlarkTest {
 protected:
  std::string MakeFile(const std::string& name) {
    driver::WriteFileBytes(Path(name), ":00000001FF\r\n");
    return Path(name);
  }
  std::wstring MakeWideFile(const std::wstring& name) {
    const std::wstring path = driver::Widen(folder_) + L"\\" + name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    return path;
  }
  void Drop(const std::vector<std::string>& names, POINT at) {
    std::vector<std::wstring> wide;
    for (const std::string& name : names) wide.push_back(driver::Widen(name));
    ASSERT_TRUE(app_.DropFiles(wide, at));
  }
  POINT On(int id) const { return app_.ClientCentreOf(id); }
  // A spot on the dialog away from the four file controls: the MCU list's group.
  POINT Elsewhere() const {
    POINT point = On(IDC_MCU_TYPE);
    point.x += 200;
    return point;
  }
  bool WaitForText(int id, const std::string& text) {
    return driver::WaitUntil([&] { return app_.Text(id) == text; }, std::chrono::seconds(10));
  }
  // Waits for the message box that refuses a drop, closes it and returns its text.
  std::wstring Refusal() {
    HWND box = app_.WaitForOwnedDialog(10000);
    EXPECT_NE(box, nullptr) << "no message";
    if (!box) return std::wstring();
    EXPECT_EQ(app_.WindowText(box), "Burnlark");
    std::wstring text;
    for (const std::wstring& part : driver::StaticTextsWide(box)) text += part;
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    EXPECT_TRUE(driver::WaitUntil([&] { return !IsWindow(box); }, std::chrono::seconds(10)));
    return text;
  }
  void ExpectNamesUnchanged() {
    EXPECT_EQ(app_.Text(IDC_FLASH_FILE), kDefaultFlash);
    EXPECT_EQ(app_.Text(IDC_EEPROM_FILE), kDefaultEeprom);
  }
};

struct SpotCase {
  const char* name;
  int control;
  bool eepromSlot;
};

class DropOnControlTest : public DropTest, public testing::WithParamInterface<SpotCase> {};

TEST_P(DropOnControlTest, ASingleFileGoesToTheSlotItWasDroppedOn) {
  // Each file looks like the other slot's, so only the spot can put it where it lands.
  const std::string file = MakeFile(GetParam().eepromSlot ? "image.hex" : "image.eep");
  Launch();
  Drop({file}, On(GetParam().control));
  if (GetParam().eepromSlot) {
    ASSERT_TRUE(WaitForText(IDC_EEPROM_FILE, file));
    EXPECT_EQ(app_.Text(IDC_FLASH_FILE), kDefaultFlash);
    EXPECT_EQ(app_.Text(IDC_OUTPUT), Preview(kDefaultFlash, file));
  } else {
    ASSERT_TRUE(WaitForText(IDC_FLASH_FILE, file));
    EXPECT_EQ(app_.Text(IDC_EEPROM_FILE), kDefaultEeprom);
    EXPECT_EQ(app_.Text(IDC_OUTPUT), Preview(file, kDefaultEeprom));
  }
  // The dropped name is where that slot's Browse starts.
  EXPECT_EQ(Browse(GetParam().eepromSlot ? IDC_BROWSE_EEPROM : IDC_BROWSE_FLASH, "", false),
            GetParam().eepromSlot ? "image.hex" : "image.eep");
  EXPECT_EQ(app_.Text(GetParam().eepromSlot ? IDC_EEPROM_FILE : IDC_FLASH_FILE), file);
}

INSTANTIATE_TEST_SUITE_P(Controls, DropOnControlTest,
                         testing::Values(SpotCase{"ProgramEdit", IDC_FLASH_FILE, false},
                                         SpotCase{"ProgramBrowse", IDC_BROWSE_FLASH, false},
                                         SpotCase{"EepromEdit", IDC_EEPROM_FILE, true},
                                         SpotCase{"EepromBrowse", IDC_BROWSE_EEPROM, true}),
                         [](const testing::TestParamInfo<SpotCase>& info) { return std::string(info.param.name); });

TEST_F(DropTest, ElsewhereTheNameDecides) {
  const std::string eeprom = MakeFile("blink.eep.hex");
  const std::string program = MakeFile("blink.hex");
  Launch();
  Drop({eeprom}, Elsewhere());
  ASSERT_TRUE(WaitForText(IDC_EEPROM_FILE, eeprom));
  EXPECT_EQ(app_.Text(IDC_FLASH_FILE), kDefaultFlash);

  Drop({program}, On(IDC_OUTPUT));
  ASSERT_TRUE(WaitForText(IDC_FLASH_FILE, program));
  EXPECT_EQ(app_.Text(IDC_EEPROM_FILE), eeprom);
  EXPECT_EQ(app_.Text(IDC_OUTPUT), Preview(program, eeprom));

  // On the frame, outside the client area, counts as elsewhere too.
  const std::string other = MakeFile("other.eep");
  ASSERT_TRUE(app_.DropFiles({driver::Widen(other)}, On(IDC_FLASH_FILE), false));
  ASSERT_TRUE(WaitForText(IDC_EEPROM_FILE, other));
  EXPECT_EQ(app_.Text(IDC_FLASH_FILE), program);
}

TEST_F(DropTest, TwoAtOnceFillOneSlotEach) {
  const std::string eeprom = MakeFile("blink.eep");
  const std::string program = MakeFile("blink.hex");
  Launch();
  // The EEPROM image first, and dropped on the program edit: the names decide.
  Drop({eeprom, program}, On(IDC_FLASH_FILE));
  ASSERT_TRUE(WaitForText(IDC_OUTPUT, Preview(program, eeprom)));
  EXPECT_EQ(app_.Text(IDC_FLASH_FILE), program);
  EXPECT_EQ(app_.Text(IDC_EEPROM_FILE), eeprom);

  // Alike: the first is the program.
  const std::string first = MakeFile("first.hex");
  const std::string second = MakeFile("second.hex");
  Drop({first, second}, Elsewhere());
  ASSERT_TRUE(WaitForText(IDC_OUTPUT, Preview(first, second)));
}

TEST_F(DropTest, AFolderOrMoreThanTwoFilesChangeNothing) {
  const std::string a = MakeFile("a.hex");
  const std::string b = MakeFile("b.eep");
  const std::string c = MakeFile("c.hex");
  CreateDirectoryA(Path("project").c_str(), nullptr);
  Launch();
  const std::string welcome = app_.Text(IDC_OUTPUT);

  Drop({a, b, c}, Elsewhere());
  EXPECT_EQ(Refusal(), driver::Widen("一次最多放入两个文件：一个程序文件，一个EEPROM文件。"));
  ExpectNamesUnchanged();

  Drop({Path("project")}, On(IDC_FLASH_FILE));
  EXPECT_EQ(Refusal(), driver::Widen("不能放入文件夹，请选择HEX文件。"));
  Drop({a, Path("project")}, Elsewhere());
  EXPECT_EQ(Refusal(), driver::Widen("不能放入文件夹，请选择HEX文件。"));
  ExpectNamesUnchanged();
  EXPECT_EQ(app_.Text(IDC_OUTPUT), welcome);
}

TEST_F(DropTest, ANameInAnyScriptIsTaken) {
  const std::wstring odd = MakeWideFile(kOutsideCp936 + L".hex");
  Launch();
  ASSERT_TRUE(app_.DropFiles({odd}, On(IDC_FLASH_FILE)));
  ASSERT_TRUE(driver::WaitUntil([&] { return app_.TextWide(IDC_FLASH_FILE) == odd; }, std::chrono::seconds(10)));
  EXPECT_EQ(app_.WaitForOwnedDialog(0), nullptr);
}

TEST_F(DropTest, ANameNoTextHoldsIsRefusedAndShown) {
  const std::wstring odd = driver::Widen(folder_) + L"\\" + kNoText + L".hex";
  const std::string fine = MakeFile("fine.eep");
  Launch();
  const std::string welcome = app_.Text(IDC_OUTPUT);

  ASSERT_TRUE(app_.DropFiles({odd}, On(IDC_FLASH_FILE)));
  const std::wstring text = Refusal();
  EXPECT_NE(text.find(odd), std::wstring::npos) << "the message shows the name as it is";
  EXPECT_NE(text.find(driver::Widen("处理不了的字符")), std::wstring::npos);
  // Named by code point too, for a message font without a picture of it.
  EXPECT_NE(text.find(driver::Widen("表示不了的字符：") + L" U+DC00"), std::wstring::npos);
  ExpectNamesUnchanged();

  // With a good name beside it, neither is taken.
  ASSERT_TRUE(app_.DropFiles({driver::Widen(fine), odd}, Elsewhere()));
  EXPECT_NE(Refusal().find(odd), std::wstring::npos);
  ExpectNamesUnchanged();
  EXPECT_EQ(app_.Text(IDC_OUTPUT), welcome);
}

TEST_F(DropTest, DropsDuringARunChangeNothing) {
  InstallFakeTool("out writing\nsleep 3000\nout done\n");
  const std::string early = MakeFile("early.eep");
  const std::string late = MakeFile("late.hex");
  Launch();
  // The shell asks the window before it drops: WS_EX_ACCEPTFILES is the answer.
  const auto takesDrops = [&] { return (GetWindowLongW(app_.Dialog(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0; };
  EXPECT_TRUE(takesDrops()) << "the window takes no drops before a run";
  ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
  ASSERT_TRUE(driver::WaitUntil([&] { return FakeRunsStarted() == 1; }, std::chrono::seconds(30)));
  ASSERT_EQ(FakeRunsEnded(), 0) << "the run ended before the drops";
  EXPECT_FALSE(takesDrops()) << "the window takes drops during a run";

  // Dropped all the same, as the driver can: they reach the window mid-run.
  Drop({early}, On(IDC_EEPROM_FILE));
  Drop({early}, Elsewhere());
  ASSERT_EQ(FakeRunsEnded(), 0) << "the run ended before the drops were queued: they prove nothing";
  // And more up to the run's end, so that some are still queued when it
  // ends. A drop was given during the run if the run still goes after it.
  std::string last;
  bool lastMayFollowTheRun = false;
  int drops = 0;
  const auto running = [&] { return !IsWindowEnabled(app_.Item(IDC_WRITE_CHIP)); };
  EXPECT_TRUE(driver::WaitUntil(
      [&] {
        if (!running()) return true;
        last = MakeFile("queued-" + std::to_string(++drops) + ".eep");
        Drop({last}, Elsewhere());
        lastMayFollowTheRun = !running();
        Sleep(50);
        return false;
      },
      std::chrono::seconds(60)))
      << "the run did not end";
  WaitForRunEnd();
  EXPECT_TRUE(driver::WaitUntil(takesDrops, std::chrono::seconds(5))) << "the window takes no drops after the run";
  const std::string eeprom = app_.Text(IDC_EEPROM_FILE);
  if (!(lastMayFollowTheRun && eeprom == last)) {
    EXPECT_EQ(eeprom, kDefaultEeprom) << "a drop given during the run was taken after it";
    EXPECT_NE(app_.Text(IDC_OUTPUT).find("done"), std::string::npos) << "the run's output is gone";
  }
  EXPECT_EQ(app_.Text(IDC_FLASH_FILE), kDefaultFlash);
  EXPECT_EQ(app_.WaitForOwnedDialog(0), nullptr);

  // A drop after the run is taken; the ones queued during it never are.
  Drop({late}, On(IDC_FLASH_FILE));
  ASSERT_TRUE(WaitForText(IDC_FLASH_FILE, late));
  Sleep(500);
  EXPECT_EQ(app_.Text(IDC_EEPROM_FILE), eeprom) << "a drop given during the run was taken after it";
  EXPECT_EQ(app_.WaitForOwnedDialog(0), nullptr);
}

using CommandLineTest = DropTest;

TEST_F(CommandLineTest, OneNameFillsItsEditAndThePreviewWithoutWriting) {
  InstallFakeTool("argv\n");
  WriteConfig(
      "[LastPath]\r\nSrcFilename=old.hex\r\nSrcEEPROMFilename=old.eep\r\n"
      "[MCUType]\r\nMCUTypeString=m8,m16\r\nLastMCUType=m16\r\n");
  const std::string eeprom = MakeFile("blink.eep");
  Launch(L"\"" + driver::Widen(eeprom) + L"\"");
  EXPECT_EQ(app_.Text(IDC_EEPROM_FILE), eeprom);
  EXPECT_EQ(app_.Text(IDC_FLASH_FILE), "old.hex");
  EXPECT_EQ(app_.Text(IDC_OUTPUT), Preview("old.hex", eeprom, "m16"));
  Sleep(1000);
  EXPECT_EQ(FakeRunsStarted(), 0) << "nothing is written before the click";
  EXPECT_EQ(app_.WaitForOwnedDialog(0), nullptr);

  // Exit keeps the given name, as it keeps a typed one.
  app_.Click(IDCANCEL);
  ASSERT_TRUE(app_.WaitForExit(10000));
  EXPECT_NE(Config().find("SrcEEPROMFilename=" + eeprom + "\r\n"), std::string::npos) << Config();
  EXPECT_NE(Config().find("LastMCUType=m16"), std::string::npos);
}

TEST_F(CommandLineTest, TwoNamesAndAQuotedNameWithBlanks) {
  CreateDirectoryA(Path("My Files").c_str(), nullptr);
  const std::string eeprom = MakeFile("My Files\\a b.eep.hex");
  const std::string program = MakeFile("a.hex");
  // A name relative to the folder Burnlark starts in becomes a full one.
  Launch(L"\"" + driver::Widen(eeprom) + L"\" a.hex");
  EXPECT_EQ(app_.Text(IDC_FLASH_FILE), program);
  EXPECT_EQ(app_.Text(IDC_EEPROM_FILE), eeprom);
  EXPECT_EQ(app_.Text(IDC_OUTPUT),
            "avrdude -p m8 -c usbasp -U flash:w:" + program + ":a -U \"eeprom:w:" + eeprom + ":a\"\r\n");
}

TEST_F(CommandLineTest, AMissingFileStillFillsItsEditAndIsReported) {
  const std::string missing = Path("gone.hex");
  Launch(driver::Widen(missing));
  EXPECT_EQ(app_.Text(IDC_FLASH_FILE), missing);
  EXPECT_EQ(app_.Text(IDC_OUTPUT), Preview(missing, kDefaultEeprom) + "找不到文件：" + missing + "\r\n");
  EXPECT_EQ(app_.WaitForOwnedDialog(0), nullptr);
}

TEST_F(CommandLineTest, ANameInAnyScriptFillsItsEdit) {
  const std::wstring odd = MakeWideFile(kOutsideCp936 + L".hex");
  Launch(L"\"" + odd + L"\"");
  EXPECT_EQ(app_.TextWide(IDC_FLASH_FILE), odd);
  EXPECT_EQ(app_.WaitForOwnedDialog(0), nullptr);
}

// A fix's 是 writes the files its click asked for, which production booked:
// names a second start hands over while the question is open are refused,
// in a note in the window and in a box of the second start's own.
TEST_F(CommandLineTest, NamesFromASecondStartDuringAFixQuestionAreRefusedAndTheFixWritesTheClicksFiles) {
  InstallFakeTool(
      "err avrdude error: program enable: target does not answer (0x01)\n"
      "err avrdude error: initialization failed, rc=-1\nexit 1\n");
  const std::string flash = MakeFile("a.hex");
  const std::string eeprom = MakeFile("b.eep");
  const std::string other = MakeFile("other.hex");
  Launch();
  app_.SetText(IDC_FLASH_FILE, flash);
  app_.SetText(IDC_EEPROM_FILE, eeprom);
  ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
  HWND question = app_.WaitForOwnedDialog(60000);
  ASSERT_NE(question, nullptr) << "no fix question after the chip did not answer";
  ASSERT_NE(GetDlgItem(question, IDC_FIX_DONT_ASK), nullptr) << "a dialog that is no fix question";

  driver::Burnlark second;
  ASSERT_TRUE(second.StartProcess(Path("Burnlark.exe"), folder_, L"\"" + driver::Widen(other) + L"\""));
  HWND box = driver::WaitForDialogOwnedBy(second.ProcessId(), nullptr, 15000);
  ASSERT_NE(box, nullptr) << "the second start did not say that its names were refused";
  std::wstring said;
  for (const std::wstring& part : driver::StaticTextsWide(box)) said += part;
  EXPECT_EQ(said,
            driver::Widen("这个文件夹里的 Burnlark 正忙（在写芯片、等下一片芯片，或在问你问题），没有打开这些文件。"
                          "请等它空闲后再打开。"));
  PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  EXPECT_TRUE(second.WaitForExit(15000)) << "the second start did not end";
  EXPECT_EQ(app_.Text(IDC_FLASH_FILE), flash);
  EXPECT_TRUE(Contains(app_.Text(IDC_OUTPUT), "\r\n正忙，没有打开另一次启动送来的文件。\r\n")) << app_.Text(IDC_OUTPUT);
  EXPECT_TRUE(IsWindow(question)) << "the note is no box over the question";

  driver::ClickButton(question, IDYES);
  const std::string retry =
      "avrdude -p m8 -B 32 -c usbasp -U flash:w:" + flash + ":a -U eeprom:w:" + eeprom + ":a \r\n";
  EXPECT_TRUE(driver::WaitUntil([&] { return app_.Text(IDC_OUTPUT).rfind(retry, 0) == 0; }, std::chrono::seconds(30)))
      << app_.Text(IDC_OUTPUT);
  WaitForRunEnd();
  EXPECT_EQ(driver::CountLines(FakeLog(), "CMDLINE "), 2);
  EXPECT_FALSE(Contains(FakeLog(), "other.hex")) << FakeLog();
}

TEST_F(CommandLineTest, RefusedNamesChangeNothingAndSaySo) {
  const std::string a = MakeFile("a.hex");
  Launch(driver::Widen(a) + L" " + driver::Widen(a) + L" " + driver::Widen(a));
  EXPECT_EQ(Refusal(), driver::Widen("一次最多放入两个文件：一个程序文件，一个EEPROM文件。"));
  ExpectNamesUnchanged();
}

}  // namespace
