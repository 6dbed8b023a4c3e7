// "熔丝位和加密位" end to end: the real avrdude with the simulated USBasp and
// ATmega8, whose fuse and lock bytes the tests read back from its state file.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <string>

#include "driver/intel_hex.h"
#include "resource.h"
#include "simulated_chip_fixture.h"

namespace {

using driver::Contains;

class FuseTest : public SimulatedChipFixture {
 protected:
  void SetUp() override {
    SimulatedChipFixture::SetUp();
    UseChip(kM8);
  }
  // The real avrdude behind the bridge, with `chip` on the simulated cable and picked in the list.
  void UseChip(const SimulatedChip& chip) {
    const char* lib = std::getenv("USBASP_SIM_LIB");
    ASSERT_NE(lib, nullptr) << "USBASP_SIM_LIB names the simulator library";
    InstallRealTool("LD_PRELOAD=" + std::string(lib) + "\nUSBASP_SIM_CHIP=" + chip.name +
                    "\nUSBASP_SIM_STATE_DIR=" + driver::WindowsToUnixPath(state_) + "\n");
    OfferChip(chip);
  }

  HWND Open() {
    app_.SystemCommand(IDM_FUSES);
    HWND dialog = app_.WaitForOwnedDialog(10000);
    EXPECT_NE(dialog, nullptr) << "no fuse dialog";
    return dialog;
  }
  std::string Text(HWND dialog, int id) const { return app_.WindowText(GetDlgItem(dialog, id)); }
  // Types into an edit of the dialog as a user would: all of it selected, then the keys.
  void Type(HWND dialog, int id, const std::string& text) {
    HWND edit = GetDlgItem(dialog, id);
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    for (wchar_t c : driver::Widen(text)) SendMessageW(edit, WM_CHAR, c, 1);
  }
  // Waits for a run that is about to start to end: the inputs go, then come back.
  void WaitForRun(HWND dialog) {
    EXPECT_TRUE(driver::WaitUntil([&] { return !IsWindowEnabled(GetDlgItem(dialog, IDC_FUSE_READ)); },
                                  std::chrono::seconds(10)))
        << "no run started";
    EXPECT_TRUE(driver::WaitUntil([&] { return IsWindowEnabled(GetDlgItem(dialog, IDC_FUSE_READ)) != FALSE; },
                                  std::chrono::seconds(60)))
        << "the run did not end";
  }
  // Clicks `button` and waits for the run it starts to end.
  std::string Run(HWND dialog, int button) {
    driver::ClickButton(dialog, button);
    WaitForRun(dialog);
    return Text(dialog, IDC_FUSE_OUTPUT);
  }
  // Opens the dialog, reads, asks for the lock (LB 0: no programming, no read-back) and clicks 写入: the box that
  // answers, its texts in `texts`.
  HWND AskToLock(HWND& dialog, std::string& texts) {
    dialog = Open();
    if (!dialog) return nullptr;
    Run(dialog, IDC_FUSE_READ);
    Type(dialog, IDC_FUSE_HEX3, "0xFC");
    return ClickForBox(dialog, IDC_FUSE_WRITE, texts);
  }
  void Close(HWND dialog) {
    PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    EXPECT_TRUE(driver::WaitUntil([&] { return !IsWindow(dialog); }, std::chrono::seconds(10)));
  }
  // Clicks `button` and gives the message box or question it raises; its texts in `texts`.
  HWND ClickForBox(HWND dialog, int button, std::string& texts) {
    driver::ClickButton(dialog, button);
    HWND box = driver::WaitForDialogOwnedBy(app_.ProcessId(), dialog, 10000);
    texts = box ? driver::StaticTextLines(box) : std::string();
    return box;
  }
  void Answer(HWND box, int button) {
    PostMessageW(GetDlgItem(box, button), BM_CLICK, 0, 0);
    EXPECT_TRUE(driver::WaitUntil([&] { return !IsWindow(box); }, std::chrono::seconds(10))) << "the box stayed open";
  }
  // The simulated chip's fuse bytes: low, high, (extended,) lock; empty while none was written.
  std::string Fuses() const { return Memory("fuses.bin"); }
  // Selects the list's first row as a user's Home key would.
  void SelectFirstRow(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_FUSE_BITS);
    SetForegroundWindow(dialog);
    PostMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(list), TRUE);
    PostMessageW(list, WM_KEYDOWN, VK_HOME, 0);
    PostMessageW(list, WM_KEYUP, VK_HOME, 0);
  }
  // The drop-down's chosen value for the selected row; empty when none.
  std::string Chosen(HWND dialog) const {
    HWND combo = GetDlgItem(dialog, IDC_FUSE_CHOICE);
    const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (at == CB_ERR) return {};
    std::wstring wide(static_cast<std::size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, at, 0)) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(&wide[0]));
    wide.resize(wcslen(wide.c_str()));
    const int bytes = WideCharToMultiByte(936, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes > 0 ? bytes - 1 : 0), '\0');
    if (bytes > 1) WideCharToMultiByte(936, 0, wide.c_str(), -1, &text[0], bytes, nullptr, nullptr);
    return text;
  }
  bool Programmed(HWND dialog, int item) const {
    const LRESULT state = SendMessageW(GetDlgItem(dialog, IDC_FUSE_BITS), LVM_GETITEMSTATE, item, LVIS_STATEIMAGEMASK);
    return (state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
  }
};

TEST_F(FuseTest, ReadsTwiceShowsByNameAndWritesAClockChangeOnlyAfterTheWarning) {
  Launch();
  HWND dialog = Open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(Contains(Text(dialog, IDC_FUSE_PART), "m8（ATmega8）"));
  EXPECT_EQ(Text(dialog, IDC_FUSE_DEFAULT0), "出厂值 0xE1");

  // Nothing read yet: a write is refused rather than planned against guesses.
  std::string texts;
  HWND box = ClickForBox(dialog, IDC_FUSE_WRITE, texts);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(Contains(texts, "请先点“读取”")) << texts;
  Answer(box, IDOK);

  const std::string read = Run(dialog, IDC_FUSE_READ);
  EXPECT_EQ(read.rfind("avrdude -p m8 -c usbasp -U lfuse:r:-:h -U hfuse:r:-:h -U lock:r:-:h -U lfuse:r:-:h "
                       "-U hfuse:r:-:h -U lock:r:-:h\r\n",
                       0),
            0u)
      << read;
  EXPECT_TRUE(Contains(read, "两次读取的值一致")) << read;
  EXPECT_EQ(Text(dialog, IDC_FUSE_HEX0), "0xE1");
  EXPECT_EQ(Text(dialog, IDC_FUSE_HEX1), "0xD9");
  EXPECT_TRUE(Contains(Text(dialog, IDC_FUSE_STATUS), "已读取"));
  // The first row is the clock field, a choice among its named values; BODEN, the second, a tick.
  SelectFirstRow(dialog);
  EXPECT_TRUE(
      driver::WaitUntil([&] { return Contains(Chosen(dialog), "内部 RC 振荡器 1 MHz"); }, std::chrono::seconds(5)))
      << Chosen(dialog);
  EXPECT_FALSE(Programmed(dialog, 1));

  // 8 MHz inside: the clock field changes, the warning names it, and "否" writes nothing.
  Type(dialog, IDC_FUSE_HEX0, "e4");
  EXPECT_TRUE(
      driver::WaitUntil([&] { return Contains(Chosen(dialog), "内部 RC 振荡器 8 MHz"); }, std::chrono::seconds(5)))
      << "the choice does not follow the typed value: " << Chosen(dialog);
  box = ClickForBox(dialog, IDC_FUSE_WRITE, texts);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(Contains(texts, "SUT_CKSEL") && Contains(texts, "XTAL1")) << texts;
  Answer(box, IDNO);
  Sleep(1000);
  EXPECT_EQ(app_.ChildProcesses(), 0);
  EXPECT_TRUE(Fuses().empty() || Fuses()[0] == '\xE1');

  box = ClickForBox(dialog, IDC_FUSE_WRITE, texts);
  ASSERT_NE(box, nullptr);
  PostMessageW(GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
  WaitForRun(dialog);
  const std::string written = Text(dialog, IDC_FUSE_OUTPUT);
  EXPECT_EQ(written.rfind("avrdude -p m8 -c usbasp -U lfuse:w:0xE4:m\r\n", 0), 0u) << written;
  EXPECT_TRUE(Contains(written, "写芯片成功")) << written;
  ASSERT_GE(Fuses().size(), 2u);
  EXPECT_EQ(Fuses()[0], '\xE4');
  EXPECT_EQ(Fuses()[1], '\xD9') << "a byte that did not change was written";

  // Choosing the clock field's named value 0x22 (2 MHz inside) changes only its six bits.
  HWND combo = GetDlgItem(dialog, IDC_FUSE_CHOICE);
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  LRESULT at = 0;
  while (at < count && SendMessageW(combo, CB_GETITEMDATA, at, 0) != 0x22) ++at;
  ASSERT_LT(at, count);
  SendMessageW(combo, CB_SETCURSEL, at, 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_FUSE_CHOICE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  EXPECT_EQ(Text(dialog, IDC_FUSE_HEX0), "0xE2");
  EXPECT_TRUE(Contains(Chosen(dialog), "内部 RC 振荡器 2 MHz")) << Chosen(dialog);
  // Written as that byte, after the clock question.
  box = ClickForBox(dialog, IDC_FUSE_WRITE, texts);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(Contains(texts, "SUT_CKSEL") && Contains(texts, "XTAL1")) << texts;
  PostMessageW(GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
  WaitForRun(dialog);
  EXPECT_TRUE(Contains(Text(dialog, IDC_FUSE_OUTPUT), "-U lfuse:w:0xE2:m")) << Text(dialog, IDC_FUSE_OUTPUT);
  ASSERT_GE(Fuses().size(), 2u);
  EXPECT_EQ(Fuses().substr(0, 2), "\xE2\xD9");
}

// A part with three fuse bytes: the extended one is read and shown too, and
// CKDIV8, which sits in the low byte here, is a clock bit like the others.
TEST_F(FuseTest, AnAttiny2313sThreeBytesAreReadAndItsDividerWarnedAbout) {
  UseChip(kT2313);
  Launch();
  HWND dialog = Open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(Contains(Text(dialog, IDC_FUSE_PART), "t2313（ATtiny2313）"));
  EXPECT_EQ(Text(dialog, IDC_FUSE_NAME2), "efuse");
  const std::string read = Run(dialog, IDC_FUSE_READ);
  EXPECT_TRUE(Contains(read, "-U lfuse:r:-:h -U hfuse:r:-:h -U efuse:r:-:h -U lock:r:-:h")) << read;
  EXPECT_EQ(Text(dialog, IDC_FUSE_HEX0), "0x64");
  EXPECT_EQ(Text(dialog, IDC_FUSE_HEX1), "0xDF");
  EXPECT_EQ(Text(dialog, IDC_FUSE_HEX2), "0xFF");

  Type(dialog, IDC_FUSE_HEX0, "0xE4");
  std::string texts;
  HWND box = ClickForBox(dialog, IDC_FUSE_WRITE, texts);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(Contains(texts, "CKDIV8")) << texts;
  PostMessageW(GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
  WaitForRun(dialog);
  const std::string written = Text(dialog, IDC_FUSE_OUTPUT);
  EXPECT_EQ(written.rfind("avrdude -p t2313 -c usbasp -U lfuse:w:0xE4:m\r\n", 0), 0u) << written;
  ASSERT_GE(Fuses().size(), 3u);
  EXPECT_EQ(Fuses().substr(0, 3), "\xE4\xDF\xFF");
}

// After a good read, a read that disagrees (a loose contact) or fails (the
// chip pulled): the values read before are gone from the boxes, the ticks with
// them, and 写入 plans nothing until a read succeeds again.
TEST_F(FuseTest, AReadThatDisagreesOrFailsAfterAGoodOneLeavesNothingToWrite) {
  const char* lib = std::getenv("USBASP_SIM_LIB");
  ASSERT_NE(lib, nullptr) << "USBASP_SIM_LIB names the simulator library";
  InstallRealTool("LD_PRELOAD=" + std::string(lib) +
                  "\nUSBASP_SIM_CHIP=m8\nUSBASP_SIM_STATE_DIR=" + driver::WindowsToUnixPath(state_) +
                  "\nUSBASP_SIM_SOCKET=" + driver::WindowsToUnixPath(Path("socket.txt")) + "\n");
  Launch();
  HWND dialog = Open();
  ASSERT_NE(dialog, nullptr);
  const struct {
    const char* socket;
    const char* said;
  } cases[] = {{"USBASP_SIM_FAULT=loose-contact\n", "两次读取的值不一致"},
               {"USBASP_SIM_FAULT=no-target\n", "读取熔丝位失败"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.socket);
    driver::WriteFileBytes(Path("socket.txt"), "USBASP_SIM_FAULT=none\n");
    Run(dialog, IDC_FUSE_READ);
    ASSERT_EQ(Text(dialog, IDC_FUSE_HEX0), "0xE1");
    // Row 7 is SPIEN, programmed in 0xD9.
    ASSERT_TRUE(Programmed(dialog, 7));

    driver::WriteFileBytes(Path("socket.txt"), c.socket);
    const std::string read = Run(dialog, IDC_FUSE_READ);
    EXPECT_TRUE(Contains(read, c.said)) << read;
    EXPECT_TRUE(Contains(Text(dialog, IDC_FUSE_STATUS), "读取失败"));
    for (int id : {IDC_FUSE_HEX0, IDC_FUSE_HEX1, IDC_FUSE_HEX3}) EXPECT_EQ(Text(dialog, id), "") << id;
    EXPECT_FALSE(Programmed(dialog, 7));

    // The old values typed back in are no read: nothing is written.
    Type(dialog, IDC_FUSE_HEX0, "0xE4");
    Type(dialog, IDC_FUSE_HEX1, "0xD9");
    Type(dialog, IDC_FUSE_HEX3, "0xFF");
    std::string texts;
    HWND box = ClickForBox(dialog, IDC_FUSE_WRITE, texts);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(Contains(texts, "请先点“读取”")) << texts;
    Answer(box, IDOK);
    EXPECT_EQ(app_.ChildProcesses(), 0);
    EXPECT_TRUE(Fuses().empty() || Fuses()[0] == '\xE1');
  }
}

// A change of SPIEN alone: the answer names what stays, not that nothing differs.
TEST_F(FuseTest, AChangeOnlyToSpienSaysItIsKept) {
  Launch();
  HWND dialog = Open();
  ASSERT_NE(dialog, nullptr);
  Run(dialog, IDC_FUSE_READ);
  Type(dialog, IDC_FUSE_HEX1, "0xF9");
  std::string texts;
  HWND box = ClickForBox(dialog, IDC_FUSE_WRITE, texts);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(Contains(texts, "SPIEN") && Contains(texts, "没有写入") && !Contains(texts, "与芯片里的相同，不需要"))
      << texts;
  Answer(box, IDOK);
  EXPECT_EQ(app_.ChildProcesses(), 0);
}

// A part avrdude knows and the fuse table lacks: here an ATmega8 under a name of
// its own in avrdude.conf. Its bytes come from the file's memories; every
// write, even one a known part would pass with no question, takes its name typed.
TEST_F(FuseTest, APartTheTableLacksIsReadAsBytesAndWrittenOnlyWithItsNameTyped) {
  InstallSimulatorBuild("USBASP_SIM_CHIP=m8\r\n");
  const std::string conf = driver::ReadFileBytes(Path("avrdude.conf"));
  driver::WriteFileBytes(Path("avrdude.conf"),
                         conf + "\npart parent \"m8\"\n    id = \"m8x\";\n    desc = \"ATmega8 renamed\";\n;\n");
  OfferChip({"m8x", kM8.flash, kM8.eeprom});
  Launch();
  HWND dialog = Open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(Contains(Text(dialog, IDC_FUSE_PART), "没有型号 m8x：按字节读写")) << Text(dialog, IDC_FUSE_PART);
  EXPECT_EQ(Text(dialog, IDC_FUSE_NAME1), "hfuse");
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_FUSE_HEX2))) << "an m8 has no extended fuse";
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_FUSE_DEFAULTS))) << "no factory values are known";

  const std::string read = Run(dialog, IDC_FUSE_READ);
  EXPECT_EQ(read.rfind("avrdude -p m8x -c usbasp -U lfuse:r:-:h -U hfuse:r:-:h -U lock:r:-:h", 0), 0u) << read;
  EXPECT_EQ(Text(dialog, IDC_FUSE_HEX0), "0xE1");
  EXPECT_EQ(Text(dialog, IDC_FUSE_HEX1), "0xD9");
  EXPECT_EQ(Text(dialog, IDC_FUSE_HEX3), "0xFF");
  // Every bit of the three bytes, nameless.
  EXPECT_EQ(SendMessageW(GetDlgItem(dialog, IDC_FUSE_BITS), LVM_GETITEMCOUNT, 0, 0), 24);

  Type(dialog, IDC_FUSE_HEX0, "0xE4");
  std::string texts;
  HWND confirm = ClickForBox(dialog, IDC_FUSE_WRITE, texts);
  ASSERT_NE(confirm, nullptr);
  ASSERT_NE(GetDlgItem(confirm, IDC_FUSE_CONFIRM_NAME), nullptr) << "not the typed confirmation: " << texts;
  EXPECT_TRUE(Contains(texts, "无法检查") && Contains(texts, "高压编程器")) << texts;
  HWND name = GetDlgItem(confirm, IDC_FUSE_CONFIRM_NAME);
  for (wchar_t c : driver::Widen("m8x")) SendMessageW(name, WM_CHAR, c, 1);
  PostMessageW(name, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_TRUE(driver::WaitUntil([&] { return !IsWindow(confirm); }, std::chrono::seconds(10)));
  WaitForRun(dialog);
  const std::string written = Text(dialog, IDC_FUSE_OUTPUT);
  EXPECT_EQ(written.rfind("avrdude -p m8x -c usbasp -U lfuse:w:0xE4:m\r\n", 0), 0u) << written;
  ASSERT_GE(Fuses().size(), 2u);
  EXPECT_EQ(Fuses()[0], '\xE4');
  EXPECT_EQ(Fuses()[1], '\xD9');
}

TEST_F(FuseTest, ResetDisableTakesThePartNameTypedAndThenTheChipNoLongerAnswers) {
  Launch();
  HWND dialog = Open();
  ASSERT_NE(dialog, nullptr);
  Run(dialog, IDC_FUSE_READ);
  ASSERT_EQ(Text(dialog, IDC_FUSE_HEX1), "0xD9");
  Type(dialog, IDC_FUSE_HEX1, "0x59");

  // A wrong name, then Cancel: nothing is written either way.
  std::string texts;
  HWND confirm = ClickForBox(dialog, IDC_FUSE_WRITE, texts);
  ASSERT_NE(confirm, nullptr);
  EXPECT_TRUE(Contains(texts, "RSTDISBL") && Contains(texts, "高压编程器")) << texts;
  HWND name = GetDlgItem(confirm, IDC_FUSE_CONFIRM_NAME);
  for (wchar_t c : driver::Widen("m88")) SendMessageW(name, WM_CHAR, c, 1);
  PostMessageW(GetDlgItem(confirm, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(driver::WaitUntil([&] { return !IsWindow(confirm); }, std::chrono::seconds(10)));
  HWND refusal = driver::WaitForDialogOwnedBy(app_.ProcessId(), dialog, 10000);
  ASSERT_NE(refusal, nullptr);
  EXPECT_TRUE(Contains(driver::StaticTextLines(refusal), "没有写入")) << driver::StaticTextLines(refusal);
  Answer(refusal, IDOK);
  confirm = ClickForBox(dialog, IDC_FUSE_WRITE, texts);
  ASSERT_NE(confirm, nullptr);
  Answer(confirm, IDCANCEL);
  Sleep(1000);
  EXPECT_EQ(app_.ChildProcesses(), 0);
  EXPECT_TRUE(Fuses().size() < 2 || Fuses()[1] == '\xD9');

  // The part's name typed, and Enter.
  confirm = ClickForBox(dialog, IDC_FUSE_WRITE, texts);
  ASSERT_NE(confirm, nullptr);
  name = GetDlgItem(confirm, IDC_FUSE_CONFIRM_NAME);
  for (wchar_t c : driver::Widen("m8")) SendMessageW(name, WM_CHAR, c, 1);
  PostMessageW(name, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_TRUE(driver::WaitUntil([&] { return !IsWindow(confirm); }, std::chrono::seconds(10)));
  WaitForRun(dialog);
  EXPECT_TRUE(Fuses().size() >= 2 && Fuses()[1] == '\x59') << "RSTDISBL was not written";

  const std::string again = Run(dialog, IDC_FUSE_READ);
  EXPECT_TRUE(Contains(Text(dialog, IDC_FUSE_STATUS), "读取失败")) << again;
  EXPECT_TRUE(Contains(again, "芯片没有应答")) << again;
  // A read that fails says so, not that a write failed.
  EXPECT_TRUE(Contains(again, "读取熔丝位失败（avrdude 退出码 1）")) << again;
  EXPECT_FALSE(Contains(again, "写芯片失败")) << again;
}

TEST_F(FuseTest, TheLockComesLastAfterTheProgramVerifiedAndNeverWithoutIt) {
  const std::string flash = driver::RandomBytes(kM8.flash, 7);
  driver::WriteFileBytes(Path("a.hex"), driver::IntelHex(flash));
  Launch();
  app_.SetText(IDC_FLASH_FILE, "");
  HWND dialog = nullptr;
  std::string texts;
  HWND box = AskToLock(dialog, texts);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(Contains(texts, "请在主窗口选好程序文件")) << texts;
  Answer(box, IDOK);
  Close(dialog);

  // A program file the chip does not hold: its verify fails, and the lock is not set.
  app_.SetText(IDC_FLASH_FILE, "a.hex");
  box = AskToLock(dialog, texts);
  ASSERT_NE(box, nullptr);
  PostMessageW(GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
  WaitForRun(dialog);
  EXPECT_TRUE(Contains(Text(dialog, IDC_FUSE_STATUS), "失败"));
  EXPECT_TRUE(Contains(Text(dialog, IDC_FUSE_OUTPUT), "verification mismatch"));
  EXPECT_TRUE(Fuses().size() < 4 || Fuses()[3] == '\xFF') << "locked over a program that did not verify";
  Close(dialog);

  // The program written from the main window, then locked from the dialog.
  app_.SetText(IDC_EEPROM_FILE, "");
  const std::string write = WriteChip();
  ASSERT_TRUE(Contains(write, "bytes of flash verified")) << write;
  box = AskToLock(dialog, texts);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(Contains(texts, "整片擦除")) << texts;
  PostMessageW(GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
  WaitForRun(dialog);
  EXPECT_TRUE(Fuses().size() >= 4 && Fuses()[3] == '\xFC') << "the lock was not written";
  const std::string shown = Text(dialog, IDC_FUSE_OUTPUT);
  EXPECT_EQ(shown.rfind("avrdude -p m8 -c usbasp -U flash:v:a.hex:a -U lock:w:0xFC:m\r\n", 0), 0u) << shown;
  EXPECT_TRUE(Contains(shown, "bytes of flash verified")) << shown;
  EXPECT_TRUE(Contains(shown, "写芯片成功")) << shown;
}

// Production: the values stored from the dialog and the lock go into every
// chip after its program, the lock last, and the log says which.
TEST_F(FuseTest, ProductionWritesTheStoredFusesAndLocksLastAfterTheVerify) {
  const std::string flash = driver::RandomBytes(kM8.flash, 9);
  driver::WriteFileBytes(Path("a.hex"), driver::IntelHex(flash));
  Launch();
  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "");
  HWND dialog = Open();
  ASSERT_NE(dialog, nullptr);
  Run(dialog, IDC_FUSE_READ);
  Type(dialog, IDC_FUSE_HEX0, "0xE4");
  std::string texts;
  // Every chip would get the new clock: asked about as a write is, and No stores nothing.
  HWND box = ClickForBox(dialog, IDC_FUSE_FOR_PRODUCTION, texts);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(Contains(texts, "CKSEL")) << texts;
  Answer(box, IDNO);
  EXPECT_FALSE(Contains(Config(), "\nFuses=")) << Config();
  box = ClickForBox(dialog, IDC_FUSE_FOR_PRODUCTION, texts);
  ASSERT_NE(box, nullptr);
  Answer(box, IDYES);
  box = driver::WaitForDialogOwnedBy(app_.ProcessId(), dialog, 10000);
  ASSERT_NE(box, nullptr);
  texts = driver::StaticTextLines(box);
  EXPECT_TRUE(Contains(texts, "m8: lfuse:0xE4 hfuse:0xD9")) << texts;
  Answer(box, IDOK);
  // RSTDISBL never goes into every chip.
  Type(dialog, IDC_FUSE_HEX1, "0x59");
  box = ClickForBox(dialog, IDC_FUSE_FOR_PRODUCTION, texts);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(Contains(texts, "RSTDISBL")) << texts;
  Answer(box, IDOK);
  Close(dialog);
  EXPECT_TRUE(Contains(Config(), "Fuses=m8: lfuse:0xE4 hfuse:0xD9")) << Config();

  app_.SystemCommand(IDM_PRODUCTION);
  HWND settings = app_.WaitForOwnedDialog(10000);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(Text(settings, IDC_PROD_FUSES), "m8: lfuse:0xE4 hfuse:0xD9");
  EXPECT_EQ(Text(settings, IDC_PROD_LOCK_VALUE), "0xFC");
  for (int id : {IDC_PROD_ENABLED, IDC_PROD_WRITE_FUSES, IDC_PROD_LOCK_AFTER}) {
    driver::ClickButton(settings, id);
    EXPECT_TRUE(
        driver::WaitUntil([&] { return SendMessageW(GetDlgItem(settings, id), BM_GETCHECK, 0, 0) == BST_CHECKED; },
                          std::chrono::seconds(10)));
  }
  driver::ClickButton(settings, IDOK);
  ASSERT_TRUE(driver::WaitUntil([&] { return !IsWindow(settings); }, std::chrono::seconds(10)));
  EXPECT_TRUE(Contains(app_.Text(IDC_OUTPUT),
                       "avrdude -p m8 -c usbasp -U flash:w:a.hex:a -U lfuse:w:0xE4:m -U hfuse:w:0xD9:m "
                       "-U lock:w:0xFC:m\r\n"))
      << app_.Text(IDC_OUTPUT);

  const std::string shown = WriteChip();
  EXPECT_TRUE(Contains(shown, "写芯片成功")) << shown;
  const std::size_t verified = shown.find("bytes of flash verified"), lock = shown.find("byte lock ...");
  ASSERT_NE(verified, std::string::npos) << shown;
  ASSERT_NE(lock, std::string::npos) << shown;
  EXPECT_LT(verified, lock) << "the lock was set before the program verified";
  EXPECT_EQ(Fuses(), std::string("\xE4\xD9\xFF\xFC", 4));
  EXPECT_TRUE(Memory("flash.bin") == flash);
  const std::string log = driver::ReadFileBytes(Path("写芯片记录.csv"));
  EXPECT_TRUE(Contains(log, ",lfuse:0xE4 hfuse:0xD9,0xFC\r\n")) << log;
}

}  // namespace

// 恢复出厂值 fills in the bytes the chip maker ships, and a write puts them back
// into a chip whose clock was changed, after the clock question.
struct FactoryCase {
  const SimulatedChip* chip;
  const char* changedLow;  // a low fuse byte that changes the clock
  const char* factory;     // the fuse bytes as shipped, low first
};
class FactoryFuseTest : public FuseTest, public testing::WithParamInterface<FactoryCase> {};

TEST_P(FactoryFuseTest, FactoryValuesAreWrittenBackAfterTheClockQuestion) {
  const FactoryCase& c = GetParam();
  UseChip(*c.chip);
  Launch();
  HWND dialog = Open();
  ASSERT_NE(dialog, nullptr);
  Run(dialog, IDC_FUSE_READ);
  Type(dialog, IDC_FUSE_HEX0, c.changedLow);
  std::string texts;
  HWND box = ClickForBox(dialog, IDC_FUSE_WRITE, texts);
  ASSERT_NE(box, nullptr);
  PostMessageW(GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
  WaitForRun(dialog);
  const std::string factory = c.factory;
  ASSERT_GE(Fuses().size(), factory.size());
  ASSERT_NE(Fuses().substr(0, factory.size()), factory) << Text(dialog, IDC_FUSE_OUTPUT);

  driver::ClickButton(dialog, IDC_FUSE_DEFAULTS);
  box = ClickForBox(dialog, IDC_FUSE_WRITE, texts);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(Contains(texts, "时钟")) << texts;
  PostMessageW(GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
  WaitForRun(dialog);
  EXPECT_TRUE(Contains(Text(dialog, IDC_FUSE_OUTPUT), "写芯片成功")) << Text(dialog, IDC_FUSE_OUTPUT);
  EXPECT_EQ(Fuses().substr(0, factory.size()), factory);
}

INSTANTIATE_TEST_SUITE_P(Chips, FactoryFuseTest,
                         testing::Values(FactoryCase{&kM8, "0xE4", "\xE1\xD9"},
                                         FactoryCase{&kT2313, "0xE2", "\x64\xDF\xFF"}),
                         [](const testing::TestParamInfo<FactoryCase>& info) { return info.param.chip->name; });
