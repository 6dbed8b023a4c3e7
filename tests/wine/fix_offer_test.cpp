// The fixes Burnlark offers after a failed write, with the avrdude.exe of the
// download built against the simulated USBasp: a chip that answers only at a
// slower clock, a chip of another part than the one picked, and no USBasp.
// Each question is answered in its dialog as a user would.

#include "driver/intel_hex.h"
#include "simulated_chip_fixture.h"

namespace {

using driver::Contains;

std::string Joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += text;
  return all;
}

std::string IniValue(const std::string& iniPath, const char* section, const char* key) {
  char value[1024] = {};
  GetPrivateProfileStringA(section, key, "(none)", value, sizeof value, iniPath.c_str());
  return value;
}

class FixOfferTest : public SimulatedChipFixture {
 protected:
  // Files that fill part of `chip`'s memories, in the edits.
  void GiveFiles(const SimulatedChip& chip, unsigned seed) {
    flash_ = driver::RandomBytes(chip.flash / 2, seed);
    eeprom_ = driver::RandomBytes(chip.eeprom / 2, seed + 1);
    driver::WriteFileBytes(Path("a.hex"), driver::IntelHex(flash_));
    driver::WriteFileBytes(Path("b.hex"), driver::IntelHex(eeprom_));
    app_.SetText(IDC_FLASH_FILE, "a.hex");
    app_.SetText(IDC_EEPROM_FILE, "b.hex");
  }
  void ExpectChipHoldsFiles(const SimulatedChip& chip) {
    EXPECT_TRUE(Memory("flash.bin") == driver::ErasedMemoryHolding(chip.flash, flash_)) << "flash differs";
    EXPECT_TRUE(Memory("eeprom.bin").substr(0, eeprom_.size()) == eeprom_) << "EEPROM differs";
  }

  // The question that follows a run, or null when none comes within `ms`.
  HWND WaitForQuestion(DWORD ms = 60000) {
    HWND question = driver::WaitForDialogOwnedBy(app_.ProcessId(), app_.Dialog(), ms);
    if (question && !GetDlgItem(question, IDC_FIX_DONT_ASK)) {
      ADD_FAILURE() << "a dialog that is no fix question: " << Joined(driver::StaticTexts(question));
      return nullptr;
    }
    return question;
  }
  std::string QuestionText(HWND question) { return app_.WindowText(GetDlgItem(question, IDC_FIX_TEXT)); }
  // Answers with `button`, "不再询问" ticked first when `stopAsking`.
  void Answer(HWND question, int button, bool stopAsking = false) {
    if (stopAsking) {
      driver::ClickButton(question, IDC_FIX_DONT_ASK);
      EXPECT_TRUE(driver::WaitUntil(
          [&] { return SendMessageW(GetDlgItem(question, IDC_FIX_DONT_ASK), BM_GETCHECK, 0, 0) == BST_CHECKED; },
          std::chrono::seconds(10)));
    }
    driver::ClickButton(question, button);
    EXPECT_TRUE(driver::WaitUntil([&] { return !IsWindow(question); }, std::chrono::seconds(10)))
        << "the question stayed open";
  }
  // After a Yes: the retry's command in view, then its end.
  std::string WaitForRetry(const std::string& command) {
    EXPECT_TRUE(
        driver::WaitUntil([&] { return app_.Text(IDC_OUTPUT).rfind(command, 0) == 0; }, std::chrono::seconds(30)))
        << "no run of " << command << app_.Text(IDC_OUTPUT);
    EXPECT_TRUE(WaitForInputsBack(90));
    WaitForRunEnd();
    return app_.Text(IDC_OUTPUT);
  }
  // Burnlark writes config.ini once the question has closed, a moment later.
  void ExpectIniValue(const char* section, const char* key, const std::string& expected) {
    EXPECT_TRUE(driver::WaitUntil([&] { return IniValue(Path("config.ini"), section, key) == expected; },
                                  std::chrono::seconds(10)))
        << "[" << section << "] " << key << " is " << IniValue(Path("config.ini"), section, key) << ", not "
        << expected;
  }
  std::string SelectedMcu() const { return app_.ComboText(IDC_MCU_TYPE); }

  std::string flash_, eeprom_;
};

// A chip on its internal 128 kHz oscillator: no answer at the USBasp's default
// clock, a full write at -B 32, and the entry kept for next time.
TEST_F(FixOfferTest, SlowChipIsRetriedAtASlowerClockAndTheEntryKept) {
  InstallSimulatorBuild("USBASP_SIM_CHIP=m8\r\nUSBASP_SIM_MIN_SCK_US=32\r\n");
  // Entries as a user may have written them: each must come back byte for byte.
  WriteConfig("[MCUType]\r\nMCUTypeString=2313,m8,t13 -B 8 -F,M16\r\nLastMCUType=m8\r\n");
  Launch();
  GiveFiles(kM8, 31);

  const std::string first = WriteChip();
  EXPECT_TRUE(Contains(first, "target does not answer") || Contains(first, "initialization failed")) << first;
  HWND question = WaitForQuestion();
  ASSERT_NE(question, nullptr) << "no question after the chip did not answer";
  const std::string asked = QuestionText(question);
  EXPECT_TRUE(Contains(asked, "128 kHz") && Contains(asked, "32 kHz")) << "the question says why: " << asked;
  EXPECT_TRUE(Contains(asked, "“m8 -B 32”")) << asked;
  Answer(question, IDYES);

  const std::string retry = WaitForRetry("avrdude -p m8 -B 32 -c usbasp -U flash:w:a.hex:a -U eeprom:w:b.hex:a \r\n");
  EXPECT_TRUE(Contains(retry, "\r\n\r\n写芯片成功。\r\n")) << retry;
  ExpectWrittenAndVerified(retry, flash_.size(), eeprom_.size());
  ExpectChipHoldsFiles(kM8);

  question = WaitForQuestion();
  ASSERT_NE(question, nullptr) << "no question about keeping the speed";
  EXPECT_TRUE(Contains(QuestionText(question), "“m8 -B 32”")) << QuestionText(question);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(question, IDC_FIX_PARTS))) << "a list with nothing to pick";
  Answer(question, IDYES);

  ExpectIniValue("MCUType", "MCUTypeString", "2313,m8,t13 -B 8 -F,M16,m8 -B 32");
  EXPECT_EQ(SelectedMcu(), "m8 -B 32");
  EXPECT_EQ(app_.ComboEntries(IDC_MCU_TYPE).size(), 5u);
  // The output still shows the run that worked.
  EXPECT_EQ(app_.Text(IDC_OUTPUT), retry);
  app_.CloseBox();
  ASSERT_TRUE(app_.WaitForExit(20000));
  ExpectIniValue("MCUType", "LastMCUType", "m8 -B 32");
}

// "不再询问" in the question, and the production dialog's box, both set AskFixes.
TEST_F(FixOfferTest, NotAskingAgainFromTheQuestionAndFromTheProductionDialog) {
  InstallSimulatorBuild("USBASP_SIM_CHIP=m8\r\nUSBASP_SIM_MIN_SCK_US=32\r\n");
  WriteConfig("[MCUType]\r\nMCUTypeString=2313,m8\r\nLastMCUType=m8\r\n");
  Launch();
  GiveFiles(kM8, 33);

  WriteChip();
  HWND question = WaitForQuestion();
  ASSERT_NE(question, nullptr);
  Answer(question, IDNO, true);
  ExpectIniValue("Options", "AskFixes", "0");
  const std::string help = app_.Text(IDC_OUTPUT);
  EXPECT_TRUE(Contains(help, "芯片没有应答：请检查接线")) << "the help text as before: " << help;

  // No question now, and nothing ran after the No.
  const std::string again = WriteChip();
  EXPECT_EQ(WaitForQuestion(3000), nullptr) << "a question after 不再询问";
  EXPECT_EQ(again.rfind("avrdude -p m8 -c usbasp ", 0), 0u) << again;
  EXPECT_TRUE(Contains(again, "芯片没有应答：请检查接线")) << again;
  ExpectIniValue("MCUType", "MCUTypeString", "2313,m8");

  // The production dialog shows the questions off; turning them on asks again.
  app_.SystemCommand(IDM_PRODUCTION);
  HWND settings = app_.WaitForOwnedDialog(10000);
  ASSERT_NE(settings, nullptr);
  ASSERT_NE(GetDlgItem(settings, IDC_PROD_ASK_FIXES), nullptr);
  EXPECT_NE(SendMessageW(GetDlgItem(settings, IDC_PROD_ASK_FIXES), BM_GETCHECK, 0, 0), BST_CHECKED);
  driver::ClickButton(settings, IDC_PROD_ASK_FIXES);
  driver::ClickButton(settings, IDOK);
  ASSERT_TRUE(driver::WaitUntil([&] { return !IsWindow(settings); }, std::chrono::seconds(10)));
  ExpectIniValue("Options", "AskFixes", "1");
  WriteChip();
  question = WaitForQuestion();
  ASSERT_NE(question, nullptr) << "no question with the box ticked again";
  Answer(question, IDNO);

  // And off again from there.
  app_.SystemCommand(IDM_PRODUCTION);
  settings = app_.WaitForOwnedDialog(10000);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(SendMessageW(GetDlgItem(settings, IDC_PROD_ASK_FIXES), BM_GETCHECK, 0, 0), BST_CHECKED);
  driver::ClickButton(settings, IDC_PROD_ASK_FIXES);
  driver::ClickButton(settings, IDOK);
  ASSERT_TRUE(driver::WaitUntil([&] { return !IsWindow(settings); }, std::chrono::seconds(10)));
  ExpectIniValue("Options", "AskFixes", "0");
  WriteChip();
  EXPECT_EQ(WaitForQuestion(3000), nullptr) << "a question with the box cleared";
}

// An ATtiny2313 in the socket with "2313" (the old AT90S2313) picked.
TEST_F(FixOfferTest, ChipOfAnotherPartIsWrittenAsThatPart) {
  InstallSimulatorBuild("USBASP_SIM_CHIP=t2313\r\n");
  WriteConfig("[MCUType]\r\nMCUTypeString=2313,m8\r\nLastMCUType=2313\r\n");
  Launch();
  GiveFiles(kT2313, 35);

  const std::string first = WriteChip();
  EXPECT_TRUE(Contains(first, "probably t2313")) << first;
  HWND question = WaitForQuestion();
  ASSERT_NE(question, nullptr) << "no question after the wrong chip";
  EXPECT_EQ(QuestionText(question),
            "编程器上的芯片是 ATtiny2313（t2313），不是所选的 2313。\r\n程序文件必须是为 t2313 "
            "编译的：为别的型号编译的程序，写进去也不能运行。\r\n改用 t2313 并重写吗？");
  Answer(question, IDYES);

  const std::string retry = WaitForRetry("avrdude -p t2313 -c usbasp -U flash:w:a.hex:a -U eeprom:w:b.hex:a \r\n");
  EXPECT_TRUE(Contains(retry, "\r\n\r\n写芯片成功。\r\n")) << retry;
  ExpectWrittenAndVerified(retry, flash_.size(), eeprom_.size());
  ExpectChipHoldsFiles(kT2313);
  ExpectIniValue("MCUType", "MCUTypeString", "2313,m8,t2313");
  EXPECT_EQ(SelectedMcu(), "t2313");
  EXPECT_EQ(WaitForQuestion(3000), nullptr) << "a part that worked is no speed to keep";
}

// No USBasp on the bus: Windows sees none either, and the output says so.
TEST_F(FixOfferTest, NoProgrammerSaysTheComputerSeesNone) {
  InstallSimulatorBuild("USBASP_SIM_FAULT=no-programmer\r\n");
  WriteConfig("[MCUType]\r\nMCUTypeString=2313,m8\r\nLastMCUType=m8\r\n");
  Launch();
  GiveFiles(kM8, 37);

  const std::string shown = WriteChip();
  EXPECT_TRUE(Contains(shown, "cannot find USB device")) << shown;
  const std::size_t help = shown.find("找不到 USBasp 编程器");
  const std::size_t driverCase = shown.find("电脑没有看到 USBasp：请换一根 USB 线或换一个 USB 口试试");
  ASSERT_NE(help, std::string::npos) << shown;
  ASSERT_NE(driverCase, std::string::npos) << shown;
  EXPECT_LT(help, driverCase) << "the case follows the help";
  EXPECT_EQ(WaitForQuestion(3000), nullptr) << "no question: a slower clock cannot find a USBasp";
}

}  // namespace
