// Production mode as an operator meets it: the "量产设置" dialog from the
// system menu, then chip after chip with a serial number in each, the counts,
// and the log 写芯片记录.csv beside the program.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>

#include "driver/intel_hex.h"
#include "production/sha256.h"
#include "simulated_chip_fixture.h"

namespace {

using driver::Contains;
using driver::CountLines;

using driver::WaitForDialogOwnedBy;

std::string Joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += text + "\n";
  return all;
}

// The value of `key` in config.ini's [Production]; "(none)" when it is missing.
std::string ProductionValue(const std::string& iniPath, const char* key) {
  char value[256] = {};
  GetPrivateProfileStringA("Production", key, "(none)", value, sizeof value, iniPath.c_str());
  return value;
}

// All 64 digits: a prefix of digits alone would be a number to Excel.
std::string Hash(const std::string& bytes) { return production::Sha256Hex(production::Sha256Of(bytes)); }

// The log's lines after its heading, each cut at its commas (no field here holds one).
std::vector<std::vector<std::string>> LogRows(const std::string& log) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(log);
  std::string line;
  bool heading = true;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (heading) {
      heading = false;
      continue;
    }
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) fields.push_back(cell);
    if (!line.empty() && line.back() == ',') fields.push_back("");
    rows.push_back(fields);
  }
  return rows;
}

// The log's columns.
enum Column { kTime, kMcu, kProgram, kProgramHash, kEeprom, kEepromHash, kSerial, kResult, kExit, kSeconds, kFailure };

// UTF-8, as the log holds them.
const char kLogSucceeded[] = "\xE6\x88\x90\xE5\x8A\x9F";
const char kLogFailed[] = "\xE5\xA4\xB1\xE8\xB4\xA5";
const char kLogUnknown[] = "\xE6\x9C\xAA\xE7\x9F\xA5";
const char kByteOrderMark[] = "\xEF\xBB\xBF";

class ProductionFixture : public SimulatedChipFixture {
 protected:
  std::string Ini() const { return Path("config.ini"); }
  std::string Log() const { return driver::ReadFileBytes(Path("写芯片记录.csv")); }

  // Opens "量产设置" from the system menu.
  HWND OpenProductionDialog() {
    app_.SystemCommand(IDM_PRODUCTION);
    HWND dialog = app_.WaitForOwnedDialog(10000);
    EXPECT_NE(dialog, nullptr) << "no production dialog";
    return dialog;
  }
  void SetCheck(HWND dialog, int id, bool on) {
    if ((SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED) == on) return;
    driver::ClickButton(dialog, id);
    EXPECT_TRUE(driver::WaitUntil(
        [&] { return (SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED) == on; },
        std::chrono::seconds(10)));
  }
  bool Checked(HWND dialog, int id) const {
    return SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  void SetEdit(HWND dialog, int id, const std::string& text) {
    const std::wstring wide = driver::Widen(text);
    SendMessageW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  }
  std::string EditText(HWND dialog, int id) const { return app_.WindowText(GetDlgItem(dialog, id)); }
  // Picks the format entry that ends in "(code)", as a user would.
  void ChooseFormat(HWND dialog, const std::string& code) {
    HWND list = GetDlgItem(dialog, IDC_PROD_SERIAL_FORMAT);
    const std::wstring end = driver::Widen("(" + code + ")");
    const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      std::wstring entry(SendMessageW(list, CB_GETLBTEXTLEN, i, 0) + 1, L'\0');
      entry.resize(SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(&entry[0])));
      if (entry.size() >= end.size() && entry.compare(entry.size() - end.size(), end.size(), end) == 0) {
        SendMessageW(list, CB_SETCURSEL, i, 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_PROD_SERIAL_FORMAT, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
        return;
      }
    }
    ADD_FAILURE() << "no format entry ends in (" << code << ")";
  }
  std::string ChosenFormat(HWND dialog) const { return app_.WindowText(GetDlgItem(dialog, IDC_PROD_SERIAL_FORMAT)); }
  void ExpectClosed(HWND dialog) {
    EXPECT_TRUE(driver::WaitUntil([&] { return !IsWindow(dialog); }, std::chrono::seconds(10)))
        << "the production dialog stayed open";
  }
  // Clicks `button` and gives the message box it raised; its texts in `texts`.
  HWND ClickForMessage(HWND dialog, int button, std::string& texts) {
    driver::ClickButton(dialog, button);
    HWND box = WaitForDialogOwnedBy(app_.ProcessId(), dialog, 10000);
    texts = box ? Joined(driver::StaticTexts(box)) : std::string();
    return box;
  }

  // The real avrdude with the simulator, whose chip the socket file names;
  // config.ini offers m8, and m8 locked before its flash is written (a verify failure).
  void InstallSocketProgrammer(const std::string& production) {
    const char* lib = std::getenv("USBASP_SIM_LIB");
    ASSERT_NE(lib, nullptr) << "USBASP_SIM_LIB names the simulator library";
    InstallRealTool("LD_PRELOAD=" + std::string(lib) +
                    "\nUSBASP_SIM_CHIP=m8\nUSBASP_SIM_SOCKET=" + driver::WindowsToUnixPath(Path("socket.txt")) + "\n");
    WriteConfig("[MCUType]\r\nMCUTypeString=m8,m8 -U lock:w:0xfc:m\r\nLastMCUType=m8\r\n[Production]\r\n" + production);
  }
  // Puts chip `name` in the socket: a folder of its own holds its memories.
  // `part` is what the chip is, "" for the programmer's m8.
  // a.hex and b.hex holding `flash` and `eeprom`, the simulated USBasp with `production`, Burnlark started with both
  // names.
  void StartWithFiles(const std::string& flash, const std::string& eeprom, const std::string& production) {
    driver::WriteFileBytes(Path("a.hex"), driver::IntelHex(flash));
    driver::WriteFileBytes(Path("b.hex"), driver::IntelHex(eeprom));
    InstallSocketProgrammer(production);
    Launch();
    app_.SetText(IDC_FLASH_FILE, "a.hex");
    app_.SetText(IDC_EEPROM_FILE, "b.hex");
  }
  std::string InsertChip(const std::string& name, const std::string& part = "") {
    const std::string folder = Path("chip-" + name);
    CreateDirectoryA(folder.c_str(), nullptr);
    SetSocket((part.empty() ? "" : "USBASP_SIM_CHIP=" + part + "\n") +
              "USBASP_SIM_STATE_DIR=" + driver::WindowsToUnixPath(folder) + "\n");
    return folder;
  }
  void EmptySocket() { SetSocket("USBASP_SIM_FAULT=no-target\n"); }
  // Whole at once, as avrdude may read it at any moment.
  void SetSocket(const std::string& lines) {
    driver::WriteFileBytes(Path("socket.tmp"), lines);
    EXPECT_EQ(driver::MoveOver(Path("socket.tmp"), Path("socket.txt")), static_cast<DWORD>(ERROR_SUCCESS));
  }
  // Waits until the status line shows `text`.
  bool WaitForStatus(const std::string& text, int seconds = 30) {
    return driver::WaitUntil([&] { return Contains(app_.Text(IDC_STATUS), text); }, std::chrono::seconds(seconds));
  }
  void PickMcu(const std::string& entry) {
    const std::vector<std::string> entries = app_.ComboEntries(IDC_MCU_TYPE);
    const auto at = std::find(entries.begin(), entries.end(), entry);
    ASSERT_NE(at, entries.end()) << entry;
    app_.ChooseComboEntry(IDC_MCU_TYPE, static_cast<int>(at - entries.begin()));
  }
};

using ProductionTest = ProductionFixture;

const char kSerialSettings[] =
    "Enabled=1\r\nSound=1\r\nSerialEnabled=1\r\nSerialAddress=0x10\r\nSerialFormat=LE2\r\nSerialNext=1000\r\n"
    "SerialStep=1\r\n";

// ---- The settings dialog ----

TEST_F(ProductionTest, DialogSavesWhatWasSetOnOkAndCancelChangesNothing) {
  // Auto has no box a user can see yet: a hand-written key outlives an OK.
  WriteConfig("[Production]\r\nSucceeded=37\r\nFailed=2\r\nSerialInFlight=\r\nAuto=1\r\n");
  Launch();
  HWND dialog = OpenProductionDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(Checked(dialog, IDC_PROD_ENABLED));
  EXPECT_FALSE(Checked(dialog, IDC_PROD_SERIAL_ENABLED));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_PROD_SERIAL_ADDRESS))) << "serial fields open with serials off";
  EXPECT_TRUE(Contains(Joined(driver::StaticTexts(dialog)), "成功 37 · 失败 2"));

  SetCheck(dialog, IDC_PROD_ENABLED, true);
  SetCheck(dialog, IDC_PROD_SOUND, true);
  SetCheck(dialog, IDC_PROD_SERIAL_ENABLED, true);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_PROD_SERIAL_ADDRESS)));
  SetEdit(dialog, IDC_PROD_SERIAL_ADDRESS, "0x1F0");
  ChooseFormat(dialog, "BE4");
  EXPECT_EQ(ChosenFormat(dialog), "二进制 4 字节，高字节在前 (BE4)");
  SetEdit(dialog, IDC_PROD_SERIAL_NEXT, "4000000000");
  SetEdit(dialog, IDC_PROD_SERIAL_STEP, "5");
  driver::ClickButton(dialog, IDOK);
  ExpectClosed(dialog);

  const std::vector<std::pair<const char*, const char*>> saved = {{"Enabled", "1"},
                                                                  {"Sound", "1"},
                                                                  {"Auto", "1"},
                                                                  {"SerialEnabled", "1"},
                                                                  {"SerialAddress", "0x1F0"},
                                                                  {"SerialFormat", "BE4"},
                                                                  {"SerialNext", "4000000000"},
                                                                  {"SerialStep", "5"},
                                                                  {"Succeeded", "37"},
                                                                  {"Failed", "2"},
                                                                  {"SerialInFlight", ""}};
  for (const auto& [key, value] : saved) EXPECT_EQ(ProductionValue(Ini(), key), value) << key;

  // The dialog shows what was saved; Cancel leaves the file byte for byte.
  const std::string before = Config();
  dialog = OpenProductionDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(Checked(dialog, IDC_PROD_AUTO));
  EXPECT_EQ(EditText(dialog, IDC_PROD_SERIAL_ADDRESS), "0x1F0");
  EXPECT_EQ(EditText(dialog, IDC_PROD_SERIAL_NEXT), "4000000000");
  EXPECT_EQ(ChosenFormat(dialog), "二进制 4 字节，高字节在前 (BE4)");
  SetCheck(dialog, IDC_PROD_ENABLED, false);
  SetEdit(dialog, IDC_PROD_SERIAL_NEXT, "7");
  ChooseFormat(dialog, "DEC10");
  driver::ClickButton(dialog, IDCANCEL);
  ExpectClosed(dialog);
  EXPECT_EQ(Config(), before);
}

TEST_F(ProductionTest, ResetCountsAsksFirstAndTakesEffectOnOk) {
  WriteConfig("[Production]\r\nEnabled=1\r\nSucceeded=37\r\nFailed=2\r\n");
  Launch();
  HWND dialog = OpenProductionDialog();
  ASSERT_NE(dialog, nullptr);

  std::string asked;
  HWND question = ClickForMessage(dialog, IDC_PROD_RESET_COUNTS, asked);
  ASSERT_NE(question, nullptr) << "计数清零 did not ask";
  EXPECT_TRUE(Contains(asked, "成功 37 · 失败 2")) << asked;
  ASSERT_NE(GetDlgItem(question, IDNO), nullptr);
  PostMessageW(GetDlgItem(question, IDNO), BM_CLICK, 0, 0);
  ASSERT_TRUE(driver::WaitUntil([&] { return !IsWindow(question); }, std::chrono::seconds(10)));
  EXPECT_TRUE(Contains(Joined(driver::StaticTexts(dialog)), "成功 37 · 失败 2")) << "No reset the counts";

  question = ClickForMessage(dialog, IDC_PROD_RESET_COUNTS, asked);
  ASSERT_NE(question, nullptr);
  PostMessageW(GetDlgItem(question, IDYES), BM_CLICK, 0, 0);
  ASSERT_TRUE(driver::WaitUntil([&] { return Contains(Joined(driver::StaticTexts(dialog)), "成功 0 · 失败 0"); },
                                std::chrono::seconds(10)));
  EXPECT_EQ(ProductionValue(Ini(), "Succeeded"), "37") << "the counts went before OK";
  driver::ClickButton(dialog, IDOK);
  ExpectClosed(dialog);
  EXPECT_EQ(ProductionValue(Ini(), "Succeeded"), "0");
  EXPECT_EQ(ProductionValue(Ini(), "Failed"), "0");
}

struct BadField {
  int edit;
  const char* format;  // the format picked, or nullptr
  const char* value;
  const char* named;  // what the message must say
};

TEST_F(ProductionTest, BadInputNamesTheFieldAndTheDialogStaysOpen) {
  WriteConfig(std::string("[Production]\r\n") + kSerialSettings);
  Launch();
  const std::string before = Config();
  const BadField cases[] = {
      {IDC_PROD_SERIAL_ADDRESS, nullptr, "0x10000", "“EEPROM 地址”不对"},
      {IDC_PROD_SERIAL_ADDRESS, nullptr, "abc", "“EEPROM 地址”不对"},
      {IDC_PROD_SERIAL_NEXT, nullptr, "-1", "“下一个序列号”不对"},
      {IDC_PROD_SERIAL_NEXT, nullptr, "10000000000", "“下一个序列号”不对"},
      {IDC_PROD_SERIAL_STEP, nullptr, "0", "“步长”不对"},
      {IDC_PROD_SERIAL_STEP, nullptr, "", "“步长”不对"},
      {IDC_PROD_SERIAL_NEXT, "LE1", "256", "“下一个序列号”256 超出了所选格式能存的范围（最大 255）"},
      {IDC_PROD_SERIAL_NEXT, "DEC3", "1000", "（最大 999）"},
      {IDC_PROD_SERIAL_ADDRESS, "LE2", "0xFFFF", "序列号从地址 0xFFFF 起占 2 个字节"},
  };
  HWND dialog = OpenProductionDialog();
  ASSERT_NE(dialog, nullptr);
  for (const BadField& bad : cases) {
    SCOPED_TRACE(std::string(bad.value) + " " + bad.named);
    const std::string kept = EditText(dialog, bad.edit);
    if (bad.format) ChooseFormat(dialog, bad.format);
    SetEdit(dialog, bad.edit, bad.value);
    std::string said;
    HWND box = ClickForMessage(dialog, IDOK, said);
    ASSERT_NE(box, nullptr) << "OK took a bad value";
    EXPECT_TRUE(Contains(said, bad.named)) << said;
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(driver::WaitUntil([&] { return !IsWindow(box); }, std::chrono::seconds(10)));
    EXPECT_TRUE(IsWindow(dialog)) << "the dialog closed on a bad value";
    EXPECT_EQ(Config(), before);
    SetEdit(dialog, bad.edit, kept);
    ChooseFormat(dialog, "LE2");
  }
  // With serials off a number that its format cannot hold may wait: only its form counts then.
  ChooseFormat(dialog, "LE1");
  SetEdit(dialog, IDC_PROD_SERIAL_NEXT, "300");
  SetCheck(dialog, IDC_PROD_SERIAL_ENABLED, false);
  driver::ClickButton(dialog, IDOK);
  ExpectClosed(dialog);
  EXPECT_EQ(ProductionValue(Ini(), "SerialEnabled"), "0");
  EXPECT_EQ(ProductionValue(Ini(), "SerialFormat"), "LE1");
  EXPECT_EQ(ProductionValue(Ini(), "SerialNext"), "300");
}

// ---- Runs ----

// The user's EEPROM bytes with 0x10 and 0x11 erased: the room the serial is given.
std::string RoomForSerial(std::string eeprom) {
  eeprom[0x10] = eeprom[0x11] = '\xFF';
  return eeprom;
}

// A verify failure may come after the EEPROM took the serial: that chip is
// 未知 and its number is never written again; the retry gets the next one.
TEST_F(ProductionTest, ThreeChipsGetSerialsInTurnAndAChipThatMayHoldItsSerialSpendsIt) {
  const std::string flash = driver::RandomBytes(2000, 21), eeprom = RoomForSerial(driver::RandomBytes(kM8.eeprom, 22));
  const std::string rebuilt = driver::RandomBytes(2000, 23);
  StartWithFiles(flash, eeprom, kSerialSettings);

  // What chip `folder` must hold in EEPROM: the user's bytes with the serial low byte first at 0x10.
  const auto expectSerial = [&](const std::string& folder, unsigned serial) {
    std::string expected = eeprom;
    expected[0x10] = static_cast<char>(serial & 0xFF);
    expected[0x11] = static_cast<char>(serial >> 8);
    EXPECT_TRUE(driver::ReadFileBytes(folder + "\\eeprom.bin") == expected) << "serial " << serial;
  };

  const std::string first = InsertChip("1");
  std::string shown = WriteChip();
  EXPECT_TRUE(Contains(shown, "512 bytes of eeprom verified")) << shown;
  EXPECT_TRUE(Contains(shown, "burnlark-serial-")) << "the run wrote the user's file, not the serial image\n" << shown;
  expectSerial(first, 1000);
  EXPECT_EQ(ProductionValue(Ini(), "SerialNext"), "1001");
  EXPECT_EQ(ProductionValue(Ini(), "SerialInFlight"), "(none)") << "the mark is the journal's, not config.ini's";
  EXPECT_TRUE(Contains(app_.Text(IDC_STATUS), "成1 败0 №1001")) << app_.Text(IDC_STATUS);

  // The program is rebuilt between chips; the second chip is locked before its flash is written.
  driver::WriteFileBytes(Path("a.hex"), driver::IntelHex(rebuilt));
  const std::string second = InsertChip("2");
  PickMcu("m8 -U lock:w:0xfc:m");
  shown = WriteChip();
  EXPECT_TRUE(Contains(shown, "verification mismatch")) << shown;
  EXPECT_EQ(ProductionValue(Ini(), "SerialNext"), "1002") << "a chip that may hold its serial passed it on";
  EXPECT_TRUE(Contains(app_.Text(IDC_STATUS), "成1 败1 №1002")) << app_.Text(IDC_STATUS);

  PickMcu("m8");
  shown = WriteChip();
  EXPECT_TRUE(Contains(shown, "512 bytes of eeprom verified")) << shown;
  expectSerial(second, 1002);

  const std::string third = InsertChip("3");
  WriteChip();
  expectSerial(third, 1003);
  EXPECT_TRUE(driver::ReadFileBytes(third + "\\flash.bin") == driver::ErasedMemoryHolding(kM8.flash, rebuilt));
  EXPECT_EQ(ProductionValue(Ini(), "SerialNext"), "1004");
  EXPECT_EQ(ProductionValue(Ini(), "Succeeded"), "3");
  EXPECT_EQ(ProductionValue(Ini(), "Failed"), "1");

  const std::string log = Log();
  EXPECT_EQ(log.rfind(kByteOrderMark, 0), 0u) << "the log does not start with a byte-order mark";
  const std::vector<std::vector<std::string>> rows = LogRows(log);
  ASSERT_EQ(rows.size(), 4u) << log;
  const struct {
    const char* mcu;
    const std::string* program;
    const char* serial;
    const char* result;
    const char* exit;
    const char* failure;
  } expected[] = {{"m8", &flash, "1000", kLogSucceeded, "0", ""},
                  {"m8 -U lock:w:0xfc:m", &rebuilt, "1001", kLogUnknown, "1", "verify-error"},
                  {"m8", &rebuilt, "1002", kLogSucceeded, "0", ""},
                  {"m8", &rebuilt, "1003", kLogSucceeded, "0", ""}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("log line " + std::to_string(i + 1));
    const std::vector<std::string>& row = rows[i];
    ASSERT_EQ(row.size(), 13u) << log;
    EXPECT_EQ(row[kMcu], expected[i].mcu);
    EXPECT_EQ(row[kProgram], "a.hex");
    EXPECT_EQ(row[kProgramHash], Hash(driver::IntelHex(*expected[i].program)));
    EXPECT_EQ(row[kEeprom], "b.hex");
    EXPECT_EQ(row[kEepromHash], Hash(driver::IntelHex(eeprom)));
    EXPECT_EQ(row[kSerial], expected[i].serial);
    EXPECT_EQ(row[kResult], expected[i].result);
    EXPECT_EQ(row[kExit], expected[i].exit);
    EXPECT_EQ(row[kFailure], expected[i].failure);
    EXPECT_EQ(row[kTime].size(), 25u) << row[kTime];  // 2026-12-16T14:03:22+08:00
  }
}

// 校验, 识别芯片 and 擦除芯片 between two production writes: no serial taken,
// no count and no log line; the next chip gets the next serial.
TEST_F(ProductionTest, ChecksBetweenRunsTakeNoSerialAndLeaveTheCountsAndTheLogAlone) {
  const std::string flash = driver::RandomBytes(2000, 25), eeprom = RoomForSerial(driver::RandomBytes(kM8.eeprom, 26));
  StartWithFiles(flash, eeprom, kSerialSettings);
  InsertChip("1");
  WriteChip();
  ASSERT_EQ(ProductionValue(Ini(), "SerialNext"), "1001");
  const std::string log = Log();

  const std::string second = InsertChip("2");
  EXPECT_TRUE(Contains(CheckChip(IDM_IDENTIFY_CHIP), "就是所选的 m8")) << app_.Text(IDC_OUTPUT);
  EXPECT_TRUE(Contains(CheckChip(IDM_VERIFY_CHIP), "校验不通过")) << "an erased chip is not the file";
  app_.SystemCommand(IDM_ERASE_CHIP);
  HWND ask = app_.WaitForOwnedDialog(10000);
  ASSERT_NE(ask, nullptr) << "no question before the erase";
  const std::string before = app_.Text(IDC_OUTPUT);
  driver::ClickButton(ask, IDYES);
  AwaitRun(before);
  EXPECT_TRUE(Contains(app_.Text(IDC_OUTPUT), "擦除完成")) << app_.Text(IDC_OUTPUT);
  EXPECT_EQ(ProductionValue(Ini(), "SerialNext"), "1001");
  EXPECT_EQ(ProductionValue(Ini(), "Succeeded"), "1");
  EXPECT_EQ(ProductionValue(Ini(), "Failed"), "0");
  EXPECT_EQ(Log(), log) << "a check reached the log";

  WriteChip();
  EXPECT_EQ(static_cast<unsigned char>(driver::ReadFileBytes(second + "\\eeprom.bin")[0x10]), 1001 & 0xFF);
  EXPECT_EQ(ProductionValue(Ini(), "SerialNext"), "1002");
  EXPECT_EQ(LogRows(Log()).size(), 2u) << Log();
}

TEST_F(ProductionTest, WithoutAnEepromFileTheChipGetsOnlyTheSerial) {
  driver::WriteFileBytes(Path("a.hex"), driver::IntelHex(driver::RandomBytes(500, 24)));
  InstallSocketProgrammer(
      "Enabled=1\r\nSerialEnabled=1\r\nSerialAddress=508\r\nSerialFormat=DEC4\r\nSerialNext=42\r\nSerialStep=10\r\n");
  Launch();
  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "");
  const std::string chip = InsertChip("1");
  WriteChip();
  std::string expected(kM8.eeprom, '\xFF');
  expected.replace(508, 4, "0042");
  EXPECT_TRUE(driver::ReadFileBytes(chip + "\\eeprom.bin") == expected);
  EXPECT_EQ(ProductionValue(Ini(), "SerialNext"), "52");
}

struct RefusedRun {
  const char* production;  // [Production] beyond Enabled and SerialEnabled
  const char* eepromHex;   // b.hex; nullptr: no EEPROM file
  const char* message;     // what the refusal says
};

// A serial that cannot be written stops the run before avrdude starts, and books nothing.
TEST_F(ProductionTest, SerialThatCannotBeWrittenStopsTheRunWithAMessage) {
  const RefusedRun cases[] = {
      {"SerialAddress=0x10\r\nSerialFormat=LE2\r\nSerialNext=abc\r\n", nullptr,
       "config.ini 的 [Production] 中 SerialNext 的值“abc”不能用。"},
      {"SerialAddress=0x10\r\nSerialNext=5\r\n", nullptr, "config.ini 的 [Production] 中缺少 SerialFormat"},
      {"SerialAddress=0x10\r\nSerialFormat=LE1\r\nSerialNext=256\r\n", nullptr,
       "序列号 256 超出了格式 LE1 能存的范围（最大 255）"},
      {"SerialAddress=0x10\r\nSerialFormat=LE2\r\nSerialNext=1\r\n",
       ":0400000001020304F2\r\n:040004000102030400\r\n:00000001FF\r\n", "EEPROM 文件第 2 行：校验和不对。"},
      {"SerialAddress=0x10\r\nSerialFormat=LE2\r\nSerialNext=1\r\n", ":0400000001020304F2\r\n",
       "EEPROM 文件第 1 行：文件没有结束记录"},
      // The user's own bytes where the serial would go are never overwritten.
      {"SerialAddress=0x11\r\nSerialFormat=LE2\r\nSerialNext=1\r\n", ":0400100001020304E2\r\n:00000001FF\r\n",
       "序列号要写在 EEPROM 的 0x11 到 0x12，但 EEPROM 文件在那里已有数据"},
      // With avrdude.conf beside the program, the part's own EEPROM: an m8 has 512 bytes.
      {"SerialAddress=0x1FF\r\nSerialFormat=LE2\r\nSerialNext=1\r\n", nullptr,
       "序列号从地址 0x1FF 起占 2 个字节，超出了 m8 的 EEPROM（512 个字节，地址到 0x1FF 为止）"},
  };
  for (const RefusedRun& refused : cases) {
    SCOPED_TRACE(refused.message);
    InstallFakeTool("argv\n");
    ASSERT_TRUE(CopyFileA((driver::FromEnvironment("AVRDUDE_WIN_DIR") + "\\i686\\avrdude.conf").c_str(),
                          Path("avrdude.conf").c_str(), FALSE));
    driver::WriteFileBytes(Path("a.hex"), driver::IntelHex(driver::RandomBytes(100, 25)));
    if (refused.eepromHex) driver::WriteFileBytes(Path("b.hex"), refused.eepromHex);
    WriteConfig(std::string("[MCUType]\r\nMCUTypeString=m8\r\nLastMCUType=m8\r\n[Production]\r\nEnabled=1\r\n"
                            "SerialEnabled=1\r\n") +
                refused.production);
    const std::string nextBefore = ProductionValue(Ini(), "SerialNext");
    Launch();
    app_.SetText(IDC_FLASH_FILE, "a.hex");
    app_.SetText(IDC_EEPROM_FILE, refused.eepromHex ? "b.hex" : "");
    ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
    HWND box = app_.WaitForOwnedDialog(10000);
    ASSERT_NE(box, nullptr) << "no message";
    EXPECT_TRUE(Contains(Joined(driver::StaticTexts(box)), refused.message)) << Joined(driver::StaticTexts(box));
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(driver::WaitUntil([&] { return !IsWindow(box); }, std::chrono::seconds(10)));
    EXPECT_EQ(FakeRunsStarted(), 0) << "avrdude ran";
    app_.CloseBox();
    ASSERT_TRUE(app_.WaitForExit(20000));
    EXPECT_EQ(ProductionValue(Ini(), "SerialInFlight"), "(none)") << "a refused run marked a serial";
    EXPECT_EQ(ProductionValue(Ini(), "SerialNext"), nextBefore);
    EXPECT_TRUE(LogRows(Log()).empty()) << "a refused run was logged:\n" << Log();
  }
}

// Fuses and the lock go only into the part they were chosen for, and only with
// avrdude checking the signature and reading back: anything else stops the run
// before avrdude starts.
TEST_F(ProductionTest, FusesOrALockThatDoNotFitThePartStopTheRun) {
  const struct {
    const char* entry;
    const char* production;
    const char* message;
  } cases[] = {
      // m8's 8 MHz inside would select m328p's low-frequency crystal.
      {"m328p", "WriteFuses=1\r\nFuses=m8: lfuse:0xE4 hfuse:0xD9\r\n", "这是 m8 的值，选的是 m328p。"},
      {"m8", "WriteFuses=1\r\nFuses=lfuse:0xE4 hfuse:0xD9\r\n", "没有注明型号"},
      {"t85", "LockAfter=1\r\nLockValue=0xC0\r\n", "量产不写加密值 0xC0：t85 没有其中某些加密位（可用 0xFC）"},
      {"m8 -B 32 -F", "LockAfter=1\r\n", "型号后不能有 -F、-V"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    InstallFakeTool("argv\n");
    driver::WriteFileBytes(Path("a.hex"), driver::IntelHex(driver::RandomBytes(100, 27)));
    WriteConfig(std::string("[MCUType]\r\nMCUTypeString=") + c.entry + "\r\nLastMCUType=" + c.entry +
                "\r\n[Production]\r\nEnabled=1\r\n" + c.production);
    Launch();
    app_.SetText(IDC_FLASH_FILE, "a.hex");
    app_.SetText(IDC_EEPROM_FILE, "");
    ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
    HWND box = app_.WaitForOwnedDialog(10000);
    ASSERT_NE(box, nullptr) << "no message";
    EXPECT_TRUE(Contains(Joined(driver::StaticTexts(box)), c.message)) << Joined(driver::StaticTexts(box));
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(driver::WaitUntil([&] { return !IsWindow(box); }, std::chrono::seconds(10)));
    EXPECT_EQ(FakeRunsStarted(), 0) << "avrdude ran";
    app_.CloseBox();
    ASSERT_TRUE(app_.WaitForExit(20000));
    EXPECT_TRUE(LogRows(Log()).empty()) << "a refused run was logged:\n" << Log();
  }
}

// Excel holds a CSV file it has open without sharing it: the lines wait, in order.
TEST_F(ProductionTest, LockedLogKeepsItsLinesAndWritesThemOnceReleased) {
  InstallFakeTool("out avrdude done\n");
  driver::WriteFileBytes(Path("a.hex"), driver::IntelHex(driver::RandomBytes(100, 26)));
  WriteConfig("[MCUType]\r\nMCUTypeString=m8,t2313,m8515\r\nLastMCUType=m8\r\n[Production]\r\nEnabled=1\r\n");
  Launch();
  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "");
  WriteChipAndWait("avrdude -p m8 -c usbasp -U flash:w:a.hex:a \r\n");
  ASSERT_EQ(LogRows(Log()).size(), 1u);

  const std::wstring logName = driver::Widen(Path("写芯片记录.csv"));
  HANDLE held = CreateFileW(logName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  for (const char* mcu : {"t2313", "m8515"}) {
    PickMcu(mcu);
    WriteChipAndWait(std::string("avrdude -p ") + mcu + " -c usbasp -U flash:w:a.hex:a \r\n");
  }
  EXPECT_TRUE(Contains(app_.Text(IDC_STATUS), "待写2")) << app_.Text(IDC_STATUS);
  CloseHandle(held);
  EXPECT_EQ(LogRows(Log()).size(), 1u) << "the held log was written";

  PickMcu("m8");
  WriteChipAndWait("avrdude -p m8 -c usbasp -U flash:w:a.hex:a \r\n");
  std::vector<std::vector<std::string>> rows = LogRows(Log());
  ASSERT_EQ(rows.size(), 4u) << Log();
  const char* order[] = {"m8", "t2313", "m8515", "m8"};
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i][kMcu], order[i]) << i;
  EXPECT_FALSE(Contains(app_.Text(IDC_STATUS), "待写")) << app_.Text(IDC_STATUS);

  // Held at the last run, the line goes when Burnlark closes.
  held = CreateFileW(logName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  PickMcu("t2313");
  WriteChipAndWait("avrdude -p t2313 -c usbasp -U flash:w:a.hex:a \r\n");
  CloseHandle(held);
  app_.CloseBox();
  ASSERT_TRUE(app_.WaitForExit(20000));
  rows = LogRows(Log());
  ASSERT_EQ(rows.size(), 5u) << Log();
  EXPECT_EQ(rows[4][kMcu], "t2313");
  EXPECT_EQ(CountLines(Log(), kByteOrderMark), 1) << "the heading was written twice";
}

// Lines that wait for a log another program holds outlive the program however
// it ends: a close that is told so and retried, a logoff, a kill. Each goes
// in once, under one heading.
TEST_F(ProductionTest, WaitingLogLinesOutliveACloseALogoffAndAKill) {
  InstallFakeTool("out avrdude done\n");
  driver::WriteFileBytes(Path("a.hex"), driver::IntelHex(driver::RandomBytes(100, 27)));
  WriteConfig("[MCUType]\r\nMCUTypeString=m8\r\nLastMCUType=m8\r\n[Production]\r\nEnabled=1\r\n");
  const std::wstring logName = driver::Widen(Path("写芯片记录.csv"));
  const auto holdLog = [&] { return CreateFileW(logName.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, 0, nullptr); };
  enum class Ending { Close, LogOff, Kill };
  std::size_t rows = 0;
  for (const Ending ending : {Ending::Close, Ending::LogOff, Ending::Kill}) {
    SCOPED_TRACE(static_cast<int>(ending));
    Launch();
    app_.SetText(IDC_FLASH_FILE, "a.hex");
    app_.SetText(IDC_EEPROM_FILE, "");
    HANDLE held = holdLog();
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    WriteChipAndWait("avrdude -p m8 -c usbasp -U flash:w:a.hex:a \r\n");
    ++rows;
    EXPECT_TRUE(Contains(app_.Text(IDC_STATUS), "待写1")) << app_.Text(IDC_STATUS);
    switch (ending) {
      case Ending::Close: {
        // Told at the close: retried while still held, then once it is free.
        app_.CloseBox();
        HWND box = app_.WaitForOwnedDialog(10000);
        ASSERT_NE(box, nullptr) << "the close said nothing of the waiting line";
        EXPECT_TRUE(Contains(Joined(driver::StaticTexts(box)), "还有 1 行没有写进去"))
            << Joined(driver::StaticTexts(box));
        PostMessageW(GetDlgItem(box, IDRETRY), BM_CLICK, 0, 0);
        ASSERT_TRUE(driver::WaitUntil([&] { return !IsWindow(box); }, std::chrono::seconds(10)));
        box = app_.WaitForOwnedDialog(10000);
        ASSERT_NE(box, nullptr) << "a retry while the log is held asked nothing more";
        CloseHandle(held);
        held = INVALID_HANDLE_VALUE;
        PostMessageW(GetDlgItem(box, IDRETRY), BM_CLICK, 0, 0);
        ASSERT_TRUE(app_.WaitForExit(20000));
        EXPECT_EQ(LogRows(Log()).size(), rows) << "the retry after the log was freed wrote nothing";
        break;
      }
      case Ending::LogOff:
        ASSERT_TRUE(app_.SendToDialog(WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, 10000));
        ASSERT_TRUE(app_.SendToDialog(WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, 10000));
        // Windows ends the program once it has answered.
        TerminateProcess(app_.Process(), 1);
        ASSERT_TRUE(app_.WaitForExit(10000));
        break;
      case Ending::Kill:
        TerminateProcess(app_.Process(), 1);
        ASSERT_TRUE(app_.WaitForExit(10000));
        break;
    }
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    // The next start writes what waited.
    Launch();
    EXPECT_EQ(LogRows(Log()).size(), rows) << Log();
    EXPECT_FALSE(Contains(app_.Text(IDC_STATUS), "待写")) << app_.Text(IDC_STATUS);
    app_.CloseBox();
    ASSERT_TRUE(app_.WaitForExit(20000));
  }
  EXPECT_EQ(CountLines(Log(), kByteOrderMark), 1) << "the heading was written twice";
  EXPECT_FALSE(driver::FileExists(Path("写芯片记录-待写.txt"))) << "the waiting lines' file stayed";
}

// A run that never ended (a power cut) left its serial in flight: no one
// knows whether that chip holds it, so it is never written again.
// ---- Hands-free: the next chip is written as soon as it is in the socket ----

const char kHandsFreeSettings[] =
    "Enabled=1\r\nAuto=1\r\nSerialEnabled=1\r\nSerialAddress=0x10\r\nSerialFormat=LE2\r\nSerialNext=1000\r\n";
const char kLogWrongChip[] = "\xE5\x9E\x8B\xE5\x8F\xB7\xE4\xB8\x8D\xE5\xAF\xB9";  // 型号不对

TEST_F(ProductionTest, HandsFreeWritesEachNextChipOfThePartAndPassesOverAnother) {
  const std::string flash = driver::RandomBytes(1500, 31), eeprom = RoomForSerial(driver::RandomBytes(kM8.eeprom, 32));
  StartWithFiles(flash, eeprom, kHandsFreeSettings);
  const auto expectWritten = [&](const std::string& folder, unsigned serial) {
    std::string expected = eeprom;
    expected[0x10] = static_cast<char>(serial & 0xFF);
    expected[0x11] = static_cast<char>(serial >> 8);
    EXPECT_TRUE(driver::ReadFileBytes(folder + "\\eeprom.bin") == expected) << "serial " << serial;
    EXPECT_TRUE(driver::ReadFileBytes(folder + "\\flash.bin") == driver::ErasedMemoryHolding(kM8.flash, flash));
  };

  // The click writes chip A; then the written chip is awaited out of the socket.
  const std::string chipA = InsertChip("A");
  ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
  ASSERT_TRUE(WaitForStatus("请取下芯片")) << app_.Text(IDC_STATUS);
  expectWritten(chipA, 1000);
  const std::string transcript = app_.Text(IDC_OUTPUT);
  EXPECT_TRUE(Contains(transcript, "512 bytes of eeprom verified")) << transcript;
  EXPECT_TRUE(Contains(app_.Text(IDC_STATUS), "成1 败0 №1001")) << app_.Text(IDC_STATUS);
  EXPECT_EQ(app_.Text(IDC_WRITE_CHIP), "停止");
  EXPECT_TRUE(IsWindowEnabled(app_.Item(IDC_WRITE_CHIP)));
  for (int id : {IDC_FLASH_FILE, IDC_EEPROM_FILE, IDC_MCU_TYPE, IDC_BROWSE_FLASH, IDCANCEL}) {
    EXPECT_FALSE(IsWindowEnabled(app_.Item(id))) << "control " << id << " takes input while waiting";
  }
  // Nothing is being written: a logoff may go ahead.
  LRESULT answer = FALSE;
  ASSERT_TRUE(app_.SendToDialog(WM_QUERYENDSESSION, 0, 0, 10000, &answer));
  EXPECT_EQ(answer, TRUE);
  // Another program refused it: Windows calls the logoff off, and the watch writes again.
  ASSERT_TRUE(app_.SendToDialog(WM_ENDSESSION, FALSE, 0, 10000));

  EmptySocket();
  ASSERT_TRUE(WaitForStatus("请放下一片")) << app_.Text(IDC_STATUS);
  // The polls' output never reaches the output area.
  EXPECT_EQ(app_.Text(IDC_OUTPUT), transcript);

  // A chip of another part: not written, said, logged, counted neither way.
  const std::string wrong = InsertChip("W", "t2313");
  ASSERT_TRUE(WaitForStatus("芯片型号不对（t2313）")) << app_.Text(IDC_STATUS) << "\n" << app_.Text(IDC_OUTPUT);
  EXPECT_TRUE(Contains(app_.Text(IDC_STATUS), "成1 败0 №1001")) << app_.Text(IDC_STATUS);
  EXPECT_FALSE(driver::FileExists(wrong + "\\flash.bin") &&
               driver::ReadFileBytes(wrong + "\\flash.bin") != std::string(kT2313.flash, '\xFF'))
      << "the chip of another part was written";

  EmptySocket();
  ASSERT_TRUE(WaitForStatus("请放下一片")) << app_.Text(IDC_STATUS);
  const std::string chipB = InsertChip("B");
  ASSERT_TRUE(WaitForStatus("成2 败0 №1002")) << app_.Text(IDC_STATUS);
  ASSERT_TRUE(WaitForStatus("请取下芯片")) << app_.Text(IDC_STATUS);
  expectWritten(chipB, 1001);
  EXPECT_EQ(ProductionValue(Ini(), "Succeeded"), "2");
  EXPECT_EQ(ProductionValue(Ini(), "Failed"), "0");

  // The USBasp unplugged: said, and looked for again until it is back.
  SetSocket("USBASP_SIM_FAULT=no-programmer\n");
  ASSERT_TRUE(WaitForStatus("找不到 USBasp")) << app_.Text(IDC_STATUS);
  EmptySocket();
  ASSERT_TRUE(WaitForStatus("请放下一片")) << app_.Text(IDC_STATUS);

  // 停止 returns to idle: every input back, the button 写芯片 again, no poll left running.
  ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
  ASSERT_TRUE(WaitForInputsBack(20));
  EXPECT_TRUE(driver::WaitUntil([&] { return app_.Text(IDC_WRITE_CHIP) == "写芯片"; }, std::chrono::seconds(10)));
  EXPECT_TRUE(IsWindowEnabled(app_.Item(IDC_FLASH_FILE)));
  EXPECT_TRUE(driver::WaitUntil([&] { return app_.ChildProcesses() == 0; }, std::chrono::seconds(10)));
  EXPECT_FALSE(Contains(app_.Text(IDC_STATUS), "等待")) << app_.Text(IDC_STATUS);

  const std::vector<std::vector<std::string>> rows = LogRows(Log());
  ASSERT_EQ(rows.size(), 3u) << Log();
  EXPECT_EQ(rows[0][kSerial], "1000");
  EXPECT_EQ(rows[0][kResult], kLogSucceeded);
  EXPECT_EQ(rows[1][kSerial], "");
  EXPECT_EQ(rows[1][kResult], kLogWrongChip);
  EXPECT_EQ(rows[1][kMcu], "m8");
  EXPECT_EQ(rows[2][kSerial], "1001");
  EXPECT_EQ(rows[2][kResult], kLogSucceeded);
}

// Escape stops the waiting as 停止 does; a close while waiting asks nothing,
// since nothing is being written.
TEST_F(ProductionTest, HandsFreeStopsOnEscapeAndClosesWithoutAQuestion) {
  InstallSocketProgrammer(kHandsFreeSettings);
  EmptySocket();
  Launch();
  app_.SetText(IDC_FLASH_FILE, "");
  app_.SetText(IDC_EEPROM_FILE, "");
  // The first write finds no chip. The slower clock offered for that is
  // declined, and the waiting starts all the same.
  ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
  HWND offer = app_.WaitForOwnedDialog(20000);
  ASSERT_NE(offer, nullptr) << "no offer of a slower clock";
  PostMessageW(GetDlgItem(offer, IDNO), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitForStatus("请放下一片")) << app_.Text(IDC_STATUS);
  // In the output area too, where Escape would otherwise be a close request.
  app_.PressKey(IDC_OUTPUT, VK_ESCAPE);
  ASSERT_TRUE(WaitForInputsBack(20));
  EXPECT_TRUE(driver::WaitUntil([&] { return app_.Text(IDC_WRITE_CHIP) == "写芯片"; }, std::chrono::seconds(10)));
  EXPECT_TRUE(IsWindow(app_.Dialog())) << "Escape while waiting ended the program";

  ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
  offer = app_.WaitForOwnedDialog(20000);
  ASSERT_NE(offer, nullptr) << "no offer of a slower clock";
  PostMessageW(GetDlgItem(offer, IDNO), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitForStatus("请放下一片")) << app_.Text(IDC_STATUS);
  app_.CloseBox();
  EXPECT_TRUE(app_.WaitForExit(20000)) << "a close while waiting did not end the program (a question?)";
}

TEST_F(ProductionTest, MarkLeftInFlightIsSkippedAndLoggedAsUnknown) {
  WriteConfig(
      std::string("[Production]\r\nEnabled=1\r\nSerialEnabled=1\r\nSerialAddress=0\r\nSerialFormat=BE2\r\n"
                  "SerialNext=1005\r\nSerialStep=3\r\nSerialInFlight=1005\r\n"));
  Launch();
  EXPECT_EQ(ProductionValue(Ini(), "SerialNext"), "1008");
  EXPECT_EQ(ProductionValue(Ini(), "SerialInFlight"), "");
  const std::vector<std::vector<std::string>> rows = LogRows(Log());
  ASSERT_EQ(rows.size(), 1u) << Log();
  EXPECT_EQ(rows[0][kSerial], "1005");
  EXPECT_EQ(rows[0][kResult], kLogUnknown);

  // Once only: the next start finds nothing in flight.
  app_.CloseBox();
  ASSERT_TRUE(app_.WaitForExit(20000));
  Launch();
  EXPECT_EQ(ProductionValue(Ini(), "SerialNext"), "1008");
  EXPECT_EQ(LogRows(Log()).size(), 1u);
}

// A mark an older Burnlark left in config.ini goes into the journal and the
// log; a SerialNext that cannot be read ("1,200") is never written over: the
// run names the key until the user mends it.
TEST_F(ProductionTest, AMarkLeftBesideAnUnreadableSerialNextIsSpentAndTheKeyIsNamed) {
  InstallFakeTool("argv\n");
  WriteConfig(
      "[Production]\r\nEnabled=1\r\nSerialEnabled=1\r\nSerialAddress=0\r\nSerialFormat=BE2\r\n"
      "SerialNext=1,200\r\nSerialInFlight=1005\r\n");
  Launch();
  EXPECT_EQ(ProductionValue(Ini(), "SerialNext"), "1,200");
  EXPECT_EQ(ProductionValue(Ini(), "SerialInFlight"), "");
  const std::vector<std::vector<std::string>> rows = LogRows(Log());
  ASSERT_EQ(rows.size(), 1u) << Log();
  EXPECT_EQ(rows[0][kSerial], "1005");
  EXPECT_EQ(rows[0][kResult], kLogUnknown);
  ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
  HWND box = app_.WaitForOwnedDialog(10000);
  ASSERT_NE(box, nullptr) << "no message";
  EXPECT_TRUE(Contains(Joined(driver::StaticTexts(box)), "SerialNext 的值“1,200”不能用"))
      << Joined(driver::StaticTexts(box));
  PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(driver::WaitUntil([&] { return !IsWindow(box); }, std::chrono::seconds(10)));
  EXPECT_EQ(FakeRunsStarted(), 0);
  EXPECT_EQ(ProductionValue(Ini(), "SerialNext"), "1,200");

  // 量产设置 shows the journal's next serial, not a 0, and its OK writes it.
  HWND dialog = OpenProductionDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(EditText(dialog, IDC_PROD_SERIAL_NEXT), "1006");
  driver::ClickButton(dialog, IDOK);
  ExpectClosed(dialog);
  EXPECT_EQ(ProductionValue(Ini(), "SerialNext"), "1006");
}

// A second start on the same config.ini (a file dropped on the icon, "Open
// with") hands its names to the window that runs and ends: one window, one
// serial book. Mid-write the window takes nothing and notes it, the second
// start tells its user, and the serial in flight is not taken for a crash's.
TEST_F(ProductionTest, ASecondStartHandsItsNamesToTheRunningWindowAndTakesNoSerial) {
  // Long enough for a second start to be refused mid-write, slow as Wine starts it.
  InstallFakeTool("out writing\nsleep 6000\nout done\n");
  driver::WriteFileBytes(Path("a.hex"), driver::IntelHex(driver::RandomBytes(100, 41)));
  WriteConfig(std::string("[MCUType]\r\nMCUTypeString=m8\r\nLastMCUType=m8\r\n[Production]\r\n") + kSerialSettings);
  Launch();
  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "");
  const std::string dropped = Path("given.eep");
  driver::WriteFileBytes(dropped, ":00000001FF\r\n");

  // `refused`: the second start says in a box of its own that its names were not taken.
  const auto startSecond = [&](bool refused) {
    driver::Burnlark second;
    ASSERT_TRUE(second.StartProcess(Path("Burnlark.exe"), folder_, L"\"" + driver::Widen(dropped) + L"\""));
    if (refused) {
      HWND box = WaitForDialogOwnedBy(second.ProcessId(), nullptr, 15000);
      ASSERT_NE(box, nullptr) << "the second start did not say that its names were refused";
      EXPECT_TRUE(Contains(Joined(driver::StaticTexts(box)), "正忙")) << Joined(driver::StaticTexts(box));
      PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    }
    DWORD status = 1234;
    EXPECT_TRUE(second.WaitForExit(15000, &status)) << "the second start opened a window of its own";
    EXPECT_EQ(status, 0u);
  };
  ASSERT_NO_FATAL_FAILURE(startSecond(false));
  EXPECT_TRUE(driver::WaitUntil([&] { return app_.Text(IDC_EEPROM_FILE) == dropped; }, std::chrono::seconds(10)))
      << app_.Text(IDC_EEPROM_FILE);
  app_.SetText(IDC_EEPROM_FILE, "");

  ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
  ASSERT_TRUE(driver::WaitUntil([&] { return FakeRunsStarted() == 1; }, std::chrono::seconds(30)));
  // The run's line waits on disk as 未知 while the tool runs.
  const auto waiting = [&] { return driver::ReadFileBytes(Path("写芯片记录-待写.txt")); };
  EXPECT_TRUE(Contains(waiting(), ",1000," + std::string(kLogUnknown) + ",")) << waiting();
  ASSERT_NO_FATAL_FAILURE(startSecond(true));
  EXPECT_TRUE(Contains(waiting(), ",1000," + std::string(kLogUnknown) + ",")) << "the second start took the run's line";
  EXPECT_EQ(app_.Text(IDC_EEPROM_FILE), "") << "a name was taken during the write";
  EXPECT_TRUE(Contains(app_.Text(IDC_OUTPUT), "正忙，没有打开另一次启动送来的文件。")) << app_.Text(IDC_OUTPUT);
  WaitForRunEnd();
  ASSERT_TRUE(WaitForInputsBack(20));
  EXPECT_EQ(waiting(), "");
  EXPECT_EQ(ProductionValue(Ini(), "SerialNext"), "1001");
  const std::vector<std::vector<std::string>> rows = LogRows(Log());
  ASSERT_EQ(rows.size(), 1u) << Log();
  EXPECT_EQ(rows[0][kSerial], "1000");
  EXPECT_EQ(rows[0][kResult], kLogSucceeded);
}

// ---- The serial book: its journal beside the program ----

// Clicks 写芯片 in `app` and gives the texts of the message it raised.
std::string ClickForRefusal(driver::Burnlark& app) {
  if (!app.Click(IDC_WRITE_CHIP)) return "(no click)";
  HWND box = app.WaitForOwnedDialog(10000);
  if (!box) return "(no message)";
  const std::string texts = Joined(driver::StaticTexts(box));
  PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  driver::WaitUntil([&] { return !IsWindow(box); }, std::chrono::seconds(10));
  return texts;
}

// The folder through the Unix side (Z:\…\drive_c\…): the same files by
// another path, as a mapped drive and its UNC path, subst or a junction are.
// The window's one-per-folder mark goes by the path and misses it; the journal
// is held by the file itself.
TEST_F(ProductionTest, ASecondBurnlarkThroughAnotherSpellingOfTheFolderWritesNoSerial) {
  InstallFakeTool("argv\n");
  driver::WriteFileBytes(Path("a.hex"), driver::IntelHex(driver::RandomBytes(100, 61)));
  WriteConfig(std::string("[MCUType]\r\nMCUTypeString=m8\r\nLastMCUType=m8\r\n[Production]\r\n") + kSerialSettings);
  Launch();
  const std::string other = driver::UnixToWindowsPath(driver::WindowsToUnixPath(folder_));
  ASSERT_NE(other, folder_);
  driver::Burnlark second;
  ASSERT_TRUE(second.Start(other + "\\Burnlark.exe", other)) << "the second start did not open its own window";
  second.SetText(IDC_FLASH_FILE, "a.hex");
  second.SetText(IDC_EEPROM_FILE, "");
  const std::string refusal = ClickForRefusal(second);
  EXPECT_TRUE(Contains(refusal, "正由另一个 Burnlark 使用")) << refusal;
  EXPECT_TRUE(Contains(refusal, "进程 " + std::to_string(app_.ProcessId()))) << refusal;
  EXPECT_EQ(FakeRunsStarted(), 0);
  second.CloseBox();
  ASSERT_TRUE(second.WaitForExit(20000));

  // The first still writes, from 1000 on.
  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "");
  ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
  WaitForRunEnd();
  ASSERT_TRUE(WaitForInputsBack(20));
  const std::vector<std::vector<std::string>> rows = LogRows(Log());
  ASSERT_EQ(rows.size(), 1u) << Log();
  EXPECT_EQ(rows[0][kSerial], "1000");
}

// A folder copied to another place (or PC) carries the journal: its serials
// wait until the operator gives this bench a range of its own.
TEST_F(ProductionTest, ACopiedFolderRefusesSerialRunsUntilItGetsARangeOfItsOwn) {
  InstallFakeTool("out avrdude done\n");
  driver::WriteFileBytes(Path("a.hex"), driver::IntelHex(driver::RandomBytes(100, 62)));
  WriteConfig(std::string("[MCUType]\r\nMCUTypeString=m8\r\nLastMCUType=m8\r\n[Production]\r\n") + kSerialSettings);
  Launch();
  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "");
  for (int chip = 0; chip < 2; ++chip) {
    ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
    WaitForRunEnd();
    ASSERT_TRUE(WaitForInputsBack(20));
  }
  app_.CloseBox();
  ASSERT_TRUE(app_.WaitForExit(20000));
  ASSERT_EQ(ProductionValue(Ini(), "SerialNext"), "1002");

  const std::string copy = Path("copy");
  ASSERT_TRUE(CreateDirectoryA(copy.c_str(), nullptr));
  for (const char* name : {"Burnlark.exe", "avrdude.exe", "fake-avrdude.script", "config.ini", "a.hex",
                           "写芯片记录.csv", "写芯片序列号账本.dat"}) {
    ASSERT_TRUE(CopyFileA(Path(name).c_str(), (copy + "\\" + name).c_str(), FALSE)) << name;
  }
  driver::Burnlark copied;
  ASSERT_TRUE(copied.Start(copy + "\\Burnlark.exe", copy));
  const std::string refusal = ClickForRefusal(copied);
  EXPECT_TRUE(Contains(refusal, "像是复制过来的")) << refusal;
  EXPECT_TRUE(Contains(refusal, "1000 到 1001")) << "the range used is not shown: " << refusal;

  // 量产设置: a start inside the used range, then one of its own, each asked about.
  copied.SystemCommand(IDM_PRODUCTION);
  HWND dialog = copied.WaitForOwnedDialog(10000);
  ASSERT_NE(dialog, nullptr);
  SetEdit(dialog, IDC_PROD_SERIAL_NEXT, "30000");
  driver::ClickButton(dialog, IDOK);
  HWND question = WaitForDialogOwnedBy(copied.ProcessId(), dialog, 10000);
  ASSERT_NE(question, nullptr) << "a new bench's range was not asked about";
  EXPECT_TRUE(Contains(Joined(driver::StaticTexts(question)), "从 30000 起")) << Joined(driver::StaticTexts(question));
  PostMessageW(GetDlgItem(question, IDYES), BM_CLICK, 0, 0);
  EXPECT_TRUE(driver::WaitUntil([&] { return !IsWindow(dialog); }, std::chrono::seconds(10)));

  copied.SetText(IDC_FLASH_FILE, "a.hex");
  copied.SetText(IDC_EEPROM_FILE, "");
  ASSERT_TRUE(copied.Click(IDC_WRITE_CHIP));
  EXPECT_TRUE(driver::WaitUntil([&] { return ProductionValue(copy + "\\config.ini", "SerialNext") == "30001"; },
                                std::chrono::seconds(30)))
      << ProductionValue(copy + "\\config.ini", "SerialNext");
  copied.CloseBox();
  ASSERT_TRUE(copied.WaitForExit(20000));
  const std::vector<std::vector<std::string>> rows = LogRows(driver::ReadFileBytes(copy + "\\写芯片记录.csv"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2][kSerial], "30000");
}

// Killed mid-write (Task Manager, a crash, the power) with serials off: the
// chip is in the log as 未知 after the next start.
TEST_F(ProductionTest, AKillMidRunLeavesTheChipInTheLogAsUnknown) {
  InstallFakeTool("out writing\nsleep 20000\nout done\n");
  driver::WriteFileBytes(Path("a.hex"), driver::IntelHex(driver::RandomBytes(100, 63)));
  WriteConfig("[MCUType]\r\nMCUTypeString=m8\r\nLastMCUType=m8\r\n[Production]\r\nEnabled=1\r\n");
  Launch();
  app_.SetText(IDC_FLASH_FILE, "a.hex");
  app_.SetText(IDC_EEPROM_FILE, "");
  ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
  ASSERT_TRUE(driver::WaitUntil([&] { return FakeRunsStarted() == 1; }, std::chrono::seconds(30)));
  TerminateProcess(app_.Process(), 1);
  ASSERT_TRUE(app_.WaitForExit(10000));
  Launch();
  const std::vector<std::vector<std::string>> rows = LogRows(Log());
  ASSERT_EQ(rows.size(), 1u) << Log();
  EXPECT_EQ(rows[0][kResult], kLogUnknown);
  EXPECT_EQ(rows[0][kProgram], "a.hex");
  EXPECT_EQ(rows[0][kProgramHash], Hash(driver::ReadFileBytes(Path("a.hex"))));
}

// An old copy of config.ini saved over the new one mid-shift (Notepad, a
// backup): its lower SerialNext is not taken, and says so.
TEST_F(ProductionTest, AnOlderConfigIniSavedDuringHandsFreeUsesNoSerialTwice) {
  const std::string eeprom = RoomForSerial(driver::RandomBytes(kM8.eeprom, 64));
  StartWithFiles(driver::RandomBytes(900, 65), eeprom, kHandsFreeSettings);
  const std::string oldCopy = Config();
  const auto serialIn = [&](const std::string& folder) {
    const std::string bytes = driver::ReadFileBytes(folder + "\\eeprom.bin");
    return bytes.size() > 0x11
               ? (static_cast<unsigned char>(bytes[0x10]) | static_cast<unsigned char>(bytes[0x11]) << 8)
               : -1;
  };

  const std::string chipA = InsertChip("A");
  ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
  ASSERT_TRUE(WaitForStatus("请取下芯片")) << app_.Text(IDC_STATUS);
  WriteConfig(oldCopy);
  ASSERT_EQ(ProductionValue(Ini(), "SerialNext"), "1000");
  EmptySocket();
  ASSERT_TRUE(WaitForStatus("请放下一片")) << app_.Text(IDC_STATUS);
  const std::string chipB = InsertChip("B");
  // The old copy brought its counts back with it; the serial goes on all the same.
  ASSERT_TRUE(WaitForStatus("№1002")) << app_.Text(IDC_STATUS) << "\n" << app_.Text(IDC_OUTPUT);
  ASSERT_TRUE(WaitForStatus("请取下芯片")) << app_.Text(IDC_STATUS);
  EXPECT_TRUE(Contains(app_.Text(IDC_OUTPUT), "下一个序列号 1000 比已用过的小")) << app_.Text(IDC_OUTPUT);
  ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
  ASSERT_TRUE(WaitForInputsBack(20));

  EXPECT_EQ(serialIn(chipA), 1000);
  EXPECT_EQ(serialIn(chipB), 1001);
  const std::vector<std::vector<std::string>> rows = LogRows(Log());
  ASSERT_EQ(rows.size(), 2u) << Log();
  EXPECT_EQ(rows[0][kSerial], "1000");
  EXPECT_EQ(rows[1][kSerial], "1001");
  EXPECT_EQ(ProductionValue(Ini(), "SerialNext"), "1002");
}

// ---- Several USBasps: a line for each, one book, one log ----

// Three simulated USBasps, each with its socket file; a USBasp's avrdude
// holds it as WinUSB would, so the lines' runs meet each other's.
class SocketsTest : public ProductionFixture {
 protected:
  void InstallThreeUsbasps(const std::string& production) {
    const char* lib = std::getenv("USBASP_SIM_LIB");
    ASSERT_NE(lib, nullptr) << "USBASP_SIM_LIB names the simulator library";
    CreateDirectoryA(Path("locks").c_str(), nullptr);
    std::string env = "LD_PRELOAD=" + std::string(lib) + "\nUSBASP_SIM_CHIP=m8\n" +
                      "USBASP_SIM_LOCK_DIR=" + driver::WindowsToUnixPath(Path("locks")) + "\n";
    for (int k = 1; k <= 3; ++k) {
      env += (k == 1 ? std::string("USBASP_SIM_SOCKET=") : "USBASP_SIM_SOCKET_" + std::to_string(k) + "=") +
             driver::WindowsToUnixPath(SocketFile(k)) + "\n";
      Empty(k);
    }
    InstallRealTool(env);
    WriteConfig("[MCUType]\r\nMCUTypeString=m8\r\nLastMCUType=m8\r\n[Production]\r\n" + production);
  }
  std::string SocketFile(int k) const { return Path("socket" + std::to_string(k) + ".txt"); }
  void SetSocketOf(int k, const std::string& lines) {
    driver::WriteFileBytes(Path("socket.tmp"), "USBASP_SIM_SERIAL=SIM000" + std::to_string(k) + "\n" + lines);
    EXPECT_EQ(driver::MoveOver(Path("socket.tmp"), SocketFile(k)), static_cast<DWORD>(ERROR_SUCCESS));
  }
  void Empty(int k) { SetSocketOf(k, "USBASP_SIM_FAULT=no-target\n"); }
  std::string Insert(int k, const std::string& name) {
    const std::string folder = Path("chip-" + name);
    CreateDirectoryA(folder.c_str(), nullptr);
    SetSocketOf(k, "USBASP_SIM_STATE_DIR=" + driver::WindowsToUnixPath(folder) + "\n");
    return folder;
  }
  // The log's rows that name USBasp `k` in their last column.
  int RowsOf(int k) {
    int n = 0;
    for (const auto& row : LogRows(Log())) n += !row.empty() && row.back() == "SIM000" + std::to_string(k);
    return n;
  }
  // What row `k`'s state cell says.
  std::string StateOf(int k) { return app_.ListViewText(app_.Item(IDC_SOCKETS), k - 1, 1); }
  bool WaitForRow(int k, const std::string& state, int seconds = 30) {
    return driver::WaitUntil([&] { return Contains(StateOf(k), state); }, std::chrono::seconds(seconds));
  }
  // Names both files and clicks 写芯片: a row for each USBasp.
  void StartLines() {
    app_.SetText(IDC_FLASH_FILE, "a.hex");
    app_.SetText(IDC_EEPROM_FILE, "b.hex");
    ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
    ASSERT_TRUE(driver::WaitUntil([&] { return app_.Item(IDC_SOCKETS) != nullptr; }, std::chrono::seconds(20)))
        << app_.Text(IDC_STATUS) << "\n"
        << app_.Text(IDC_OUTPUT);
  }
  // The operator at socket `k`: the chip `in` out once its row says it is
  // written, the next one in once the row asks for it, and that one added to
  // `chips`. False, with the failure added, when the row does not say so.
  bool Serve(int k, std::string& in, std::vector<std::string>& chips) {
    if (!in.empty()) {
      if (!WaitForRow(k, "成功")) {
        ADD_FAILURE() << "row " << k << " says " << StateOf(k) << "\n" << app_.Text(IDC_STATUS) << "\n" << Log();
        return false;
      }
      Empty(k);
      if (!WaitForRow(k, "等待芯片")) {
        ADD_FAILURE() << "row " << k << " says " << StateOf(k);
        return false;
      }
    }
    in = Insert(k, std::to_string(chips.size() + 1));
    chips.push_back(in);
    return true;
  }
  static int SerialIn(const std::string& folder) {
    const std::string bytes = driver::ReadFileBytes(folder + "\\eeprom.bin");
    return bytes.size() > 0x11
               ? (static_cast<unsigned char>(bytes[0x10]) | static_cast<unsigned char>(bytes[0x11]) << 8)
               : -1;
  }
};

TEST_F(SocketsTest, ThirtyChipsInThreeSocketsGetThirtySerialsAndAPulledUsbaspStopsOnlyItsLine) {
  const std::string flash = driver::RandomBytes(1500, 41), eeprom = RoomForSerial(driver::RandomBytes(kM8.eeprom, 42));
  driver::WriteFileBytes(Path("a.hex"), driver::IntelHex(flash));
  driver::WriteFileBytes(Path("b.hex"), driver::IntelHex(eeprom));
  InstallThreeUsbasps(
      "Enabled=1\r\nAuto=1\r\nSound=1\r\nSerialEnabled=1\r\nSerialAddress=0x10\r\nSerialFormat=LE2\r\n"
      "SerialNext=1000\r\n");
  Launch();
  ASSERT_NO_FATAL_FAILURE(StartLines());
  EXPECT_EQ(SendMessageW(app_.Item(IDC_SOCKETS), LVM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(app_.Text(IDC_WRITE_CHIP), "停止");

  // The operator serves the sockets out of turn: a written chip out, the next one in.
  std::vector<std::string> chips;
  std::string in[4];
  const int order[] = {2, 1, 3, 3, 1, 2};
  for (int round = 0; chips.size() < 30 && round < 40; ++round) {
    for (const int k : order) {
      if (chips.size() == 30) break;
      if (!Serve(k, in[k], chips)) return;
    }
  }
  ASSERT_EQ(chips.size(), 30u);
  for (const int k : {1, 2, 3}) EXPECT_TRUE(WaitForRow(k, "成功")) << k << ": " << StateOf(k);
  EXPECT_TRUE(Contains(
      app_.ListViewText(app_.Item(IDC_SOCKETS), 0, 2) + app_.ListViewText(app_.Item(IDC_SOCKETS), 1, 2), " / 0"));

  // USBasp 2 pulled while its chip is being written: its line stops with the
  // alarm once Windows has told of it, and the other two go on.
  for (const int k : {1, 2, 3}) Empty(k);
  for (const int k : {1, 2, 3}) ASSERT_TRUE(WaitForRow(k, "等待芯片")) << k << ": " << StateOf(k);
  const std::string c1 = Insert(1, "31"), c3 = Insert(3, "33");
  Insert(2, "32");
  ASSERT_TRUE(WaitForRow(2, "正在写"));
  SetSocketOf(2, "USBASP_SIM_FAULT=no-programmer\n");
  ASSERT_TRUE(app_.SendToDialog(WM_DEVICECHANGE, 0x0007 /* DBT_DEVNODES_CHANGED */, 0, 10000));
  ASSERT_TRUE(WaitForStatus("已拔出", 40)) << app_.Text(IDC_STATUS);
  EXPECT_TRUE(Contains(StateOf(2), "已拔出")) << StateOf(2);
  EXPECT_TRUE(Contains(app_.Text(IDC_STATUS), "SIM0002")) << app_.Text(IDC_STATUS);
  for (const int k : {1, 3}) EXPECT_TRUE(WaitForRow(k, "成功")) << k << ": " << StateOf(k);

  // 停止 ends every line: inputs back, no avrdude left, the view gone. The
  // button takes clicks while the lines watch too (it reads 停止), and the
  // tools may be between two polls: only the view's going shows the end.
  ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
  EXPECT_TRUE(driver::WaitUntil([&] { return app_.Item(IDC_SOCKETS) == nullptr; }, std::chrono::seconds(30)))
      << "the sockets' view stayed after 停止";
  ASSERT_TRUE(WaitForInputsBack(30));
  EXPECT_TRUE(driver::WaitUntil([&] { return app_.ChildProcesses() == 0; }, std::chrono::seconds(10)));
  app_.CloseBox();
  ASSERT_TRUE(app_.WaitForExit(20000));

  // Each chip written once with a serial of its own and logged with its USBasp.
  // The pulled USBasp's chip was written, or failed with no USBasp when the
  // pull came before its avrdude had opened it.
  chips.push_back(c1);
  chips.push_back(c3);
  std::set<int> serials;
  for (const std::string& chip : chips) serials.insert(SerialIn(chip));
  EXPECT_EQ(serials.size(), 32u);
  EXPECT_EQ(*serials.begin(), 1000);
  const std::vector<std::vector<std::string>> logged = LogRows(Log());
  EXPECT_EQ(logged.size(), 33u) << Log();
  std::set<std::string> written;
  for (const auto& row : logged) {
    ASSERT_GT(row.size(), kFailure) << Log();
    EXPECT_TRUE(row.back() == "SIM0001" || row.back() == "SIM0002" || row.back() == "SIM0003") << row.back();
    if (row[kResult] == kLogSucceeded) {
      EXPECT_TRUE(written.insert(row[kSerial]).second) << "serial " << row[kSerial] << " twice\n" << Log();
    } else {
      EXPECT_EQ(row.back(), "SIM0002") << Log();
      EXPECT_EQ(row[kFailure], "no-usbasp") << Log();
    }
  }
  EXPECT_GE(written.size(), 32u);
}

// A user at the bench polling USBasp 2 by hand, a little apart, from its
// start until Stop or its end.
class ByHand {
 public:
  ByHand(const std::string& exe, const std::string& folder, const std::string& into)
      : exe_(exe), folder_(folder), into_(into), thread_(CreateThread(nullptr, 0, Run, this, 0, nullptr)) {}
  ~ByHand() { Stop(); }
  ByHand(const ByHand&) = delete;
  ByHand& operator=(const ByHand&) = delete;

  bool Started() const { return thread_ != nullptr; }
  void Stop() {
    if (!thread_) return;
    InterlockedExchange(&stop_, 1);
    WaitForSingleObject(thread_, 60000);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  LONG Runs() const { return runs_; }
  // Runs that found the USBasp held by a line's run.
  LONG Refused() const { return refused_; }

 private:
  static DWORD WINAPI Run(void* self) {
    static_cast<ByHand*>(self)->Loop();
    return 0;
  }
  void Loop() {
    while (!stop_) {
      const long long status = driver::RunToFile(exe_, "-p m8 -c usbasp -P usb:SIM0002 -n", folder_, into_, 30000);
      InterlockedIncrement(&runs_);
      if (status != 0 && Contains(driver::ReadFileBytes(into_), "cannot open USB device")) {
        InterlockedIncrement(&refused_);
      }
      Sleep(250);
    }
  }

  const std::string exe_, folder_, into_;
  volatile LONG stop_ = 0, runs_ = 0, refused_ = 0;
  HANDLE thread_;
};

// avrdude run by hand against USBasp 2 again and again while the lines write:
// whichever holds the USBasp first runs, and the other waits or fails alone,
// so no write is corrupted and none is booked as failed. Then a logoff while
// lines write is refused; when Windows ends the program anyway, the next start
// spends the serials that were in flight and gives the next chip a new one.
TEST_F(SocketsTest, AnAvrdudeByHandNeverSpoilsALinesWriteAndALogoffMidWriteSpendsTheSerialsInFlight) {
  const std::string flash = driver::RandomBytes(1500, 51), eeprom = RoomForSerial(driver::RandomBytes(kM8.eeprom, 52));
  driver::WriteFileBytes(Path("a.hex"), driver::IntelHex(flash));
  driver::WriteFileBytes(Path("b.hex"), driver::IntelHex(eeprom));
  InstallThreeUsbasps(
      "Enabled=1\r\nAuto=1\r\nSerialEnabled=1\r\nSerialAddress=0x10\r\nSerialFormat=LE2\r\nSerialNext=1000\r\n");
  Launch();
  ASSERT_NO_FATAL_FAILURE(StartLines());

  ByHand hand(Path("avrdude.exe"), folder_, Path("by-hand.txt"));
  ASSERT_TRUE(hand.Started());

  std::vector<std::string> chips;
  std::string in[4];
  for (int round = 0; round < 4; ++round) {
    for (const int k : {1, 2, 3}) {
      if (!Serve(k, in[k], chips)) return;
    }
  }
  for (const int k : {1, 2, 3}) EXPECT_TRUE(WaitForRow(k, "成功")) << k << ": " << StateOf(k);
  hand.Stop();
  EXPECT_GT(hand.Refused(), 0) << "no run by hand met a line's write in " << hand.Runs() << " runs";
  std::set<int> serials;
  for (const std::string& chip : chips) {
    EXPECT_EQ(driver::ReadFileBytes(chip + "\\flash.bin").substr(0, flash.size()), flash) << chip;
    serials.insert(SerialIn(chip));
  }
  EXPECT_EQ(serials.size(), chips.size());
  const std::vector<std::vector<std::string>> logged = LogRows(Log());
  EXPECT_EQ(logged.size(), chips.size()) << Log();
  for (const auto& row : logged) EXPECT_EQ(row[kResult], kLogSucceeded) << Log();

  // A logoff with writes under way is refused; Windows may end the program anyway.
  for (const int k : {1, 2, 3}) Empty(k);
  for (const int k : {1, 2, 3}) ASSERT_TRUE(WaitForRow(k, "等待芯片")) << k << ": " << StateOf(k);
  for (const int k : {1, 2, 3}) chips.push_back(Insert(k, "last" + std::to_string(k)));
  ASSERT_TRUE(driver::WaitUntil([&] { return Contains(StateOf(1) + StateOf(2) + StateOf(3), "正在写"); },
                                std::chrono::seconds(30)));
  LRESULT allowed = 1;
  ASSERT_TRUE(app_.SendToDialog(WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, 10000, &allowed));
  EXPECT_FALSE(allowed) << "a logoff was allowed while a chip was being written";
  EXPECT_TRUE(app_.SendToDialog(WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, 10000));
  TerminateProcess(app_.Process(), 0);
  ASSERT_TRUE(app_.WaitForExit(20000));

  // The next start: no serial of a chip in the sockets is given again.
  for (const int k : {1, 2, 3}) Empty(k);
  Launch();
  ASSERT_NO_FATAL_FAILURE(StartLines());
  ASSERT_TRUE(WaitForRow(1, "等待芯片"));
  const std::string after = Insert(1, "after");
  ASSERT_TRUE(WaitForRow(1, "成功")) << StateOf(1);
  ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
  ASSERT_TRUE(WaitForInputsBack(30));
  app_.CloseBox();
  ASSERT_TRUE(app_.WaitForExit(20000));
  int highest = 0;
  for (const std::string& chip : chips) highest = std::max(highest, SerialIn(chip));
  EXPECT_GT(SerialIn(after), highest);
  // Each write the logoff met is in the log, as written or as 未知: a chip
  // still being looked at then got no write and no line. No serial is logged twice.
  const std::vector<std::vector<std::string>> rows = LogRows(Log());
  EXPECT_GE(rows.size(), logged.size() + 2) << Log();
  EXPECT_LE(rows.size(), logged.size() + 4) << Log();
  std::set<std::string> serialsLogged;
  for (const auto& row : rows) {
    ASSERT_GT(row.size(), kSerial) << Log();
    EXPECT_TRUE(serialsLogged.insert(row[kSerial]).second) << Log();
  }
  for (std::size_t i = logged.size(); i < chips.size(); ++i) {
    const int serial = SerialIn(chips[i]);
    if (serial >= 0) {
      EXPECT_EQ(serialsLogged.count(std::to_string(serial)), 1u) << chips[i] << "\n" << Log();
    }
  }
}

}  // namespace
