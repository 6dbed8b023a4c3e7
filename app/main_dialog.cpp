#include "app/main_dialog.h"

#include <shellapi.h>

#include "app/about_dialog.h"
#include "app/fix_offers.h"
#include "app/production_dialog.h"
#include "app/welcome_text.h"
#include "base/mbcs_text_win.h"
#include "base/module_path.h"
#include "base/number_text.h"
#include "programmer/chip_watch.h"
#include "programmer/command.h"
#include "programmer/fix_offer.h"
#include "programmer/fix_session.h"
#include "programmer/known_failures.h"
#include "programmer/output_assembler.h"
#include "programmer/run_engine.h"
#include "programmer/tool_run.h"
#include "programmer/write_progress.h"
#include "settings/mcu_list.h"
#include "settings/settings_file.h"
#include "settings/settings_path.h"
#include "winfw/app.h"
#include "winfw/data_exchange.h"
#include "winfw/file_dialog.h"
#include "winfw/paint_dc.h"
#include "winfw/shutdown_block.h"
#include "winfw/window.h"

namespace {

constexpr UINT kShowDeferredNotice = WM_APP + 12;

// Refuses names that the code page cannot hold. Each is shown whole, and the
// characters at fault by their code points as well, since the message font
// may have no picture of them.
std::wstring NotInCodePageMessage(const std::vector<std::wstring>& names) {
  std::wstring message = winfw::LoadResourceStringWide(IDS_NAME_NOT_IN_CODE_PAGE);
  for (const std::wstring& name : names) {
    message += L"\r\n\r\n" + name + L"\r\n" + winfw::LoadResourceStringWide(IDS_UNMAPPABLE_CHARACTERS);
    for (std::size_t pos = 0; pos < name.size();) {
      const bool pair = pos + 1 < name.size() && IS_HIGH_SURROGATE(name[pos]) && IS_LOW_SURROGATE(name[pos + 1]);
      const std::wstring character = name.substr(pos, pair ? 2 : 1);
      pos += character.size();
      if (mbcs::ToAnsiExactly(character)) continue;
      const unsigned long codePoint =
          pair ? 0x10000 + ((character[0] - 0xD800UL) << 10) + (character[1] - 0xDC00UL) : character[0];
      message += L" U+" + mbcs::ToWide(numtext::Hex(codePoint, 4));
    }
  }
  return message;
}

// While the tool runs the window takes no drops, and Explorer shows that; a
// drop queued meanwhile all the same is thrown away, not applied afterwards.
class DropsRefused {
 public:
  explicit DropsRefused(HWND hwnd) : hwnd_(hwnd) { DragAcceptFiles(hwnd_, FALSE); }
  ~DropsRefused() {
    MSG msg;
    while (PeekMessageA(&msg, hwnd_, WM_DROPFILES, WM_DROPFILES, PM_REMOVE)) {
      DragFinish(reinterpret_cast<HDROP>(msg.wParam));
    }
    DragAcceptFiles(hwnd_, TRUE);
  }
  DropsRefused(const DropsRefused&) = delete;
  DropsRefused& operator=(const DropsRefused&) = delete;

 private:
  HWND hwnd_;
};

// The system keeps the low four bits of a system command and its own commands from 0xF000 on.
static_assert((IDM_ABOUT & 0xFFF0) == IDM_ABOUT && IDM_ABOUT < 0xF000, "IDM_ABOUT is no valid system-menu id");

UINT ShortNameId(programmer::KnownFailure kind) {
  using programmer::KnownFailure;
  switch (kind) {
    case KnownFailure::NoUsbDevice:
      return IDS_SHORT_NO_USB_DEVICE;
    case KnownFailure::OldFirmwareIds:
      return IDS_SHORT_OLD_FIRMWARE;
    case KnownFailure::TargetNoAnswer:
      return IDS_SHORT_TARGET_NO_ANSWER;
    case KnownFailure::InvalidSignature:
      return IDS_SHORT_INVALID_SIGNATURE;
    case KnownFailure::WrongChip:
      return IDS_SHORT_WRONG_CHIP;
    case KnownFailure::VerifyError:
      return IDS_SHORT_VERIFY_ERROR;
    case KnownFailure::FileNotReadable:
      return IDS_SHORT_FILE_NOT_READABLE;
    case KnownFailure::UnknownPart:
      return IDS_SHORT_UNKNOWN_PART;
    case KnownFailure::ConfigUnreadable:
      return IDS_SHORT_CONFIG_UNREADABLE;
  }
  return IDS_SHORT_VERIFY_ERROR;
}

UINT HelpTextId(programmer::KnownFailure kind) {
  using programmer::KnownFailure;
  switch (kind) {
    case KnownFailure::NoUsbDevice:
      return IDS_HELP_NO_USB_DEVICE;
    case KnownFailure::OldFirmwareIds:
      return IDS_HELP_OLD_FIRMWARE;
    case KnownFailure::TargetNoAnswer:
      return IDS_HELP_TARGET_NO_ANSWER;
    case KnownFailure::InvalidSignature:
      return IDS_HELP_INVALID_SIGNATURE;
    case KnownFailure::WrongChip:
      return IDS_HELP_WRONG_CHIP;
    case KnownFailure::VerifyError:
      return IDS_HELP_VERIFY_ERROR;
    case KnownFailure::FileNotReadable:
      return IDS_HELP_FILE_NOT_READABLE;
    case KnownFailure::UnknownPart:
      return IDS_HELP_UNKNOWN_PART;
    case KnownFailure::ConfigUnreadable:
      return IDS_HELP_CONFIG_UNREADABLE;
  }
  return IDS_HELP_VERIFY_ERROR;
}

}  // namespace

const winfw::EventMapEntry<CQuickWriteDlg> CQuickWriteDlg::kEventMap[] = {
    winfw::OnMessage(WM_SYSCOMMAND, &CQuickWriteDlg::OnSysCommand),
    winfw::OnMessage(WM_PAINT, &CQuickWriteDlg::OnPaint),
    winfw::OnMessage(WM_QUERYDRAGICON, &CQuickWriteDlg::OnQueryDragIcon),
    winfw::OnControl(BN_CLICKED, IDC_WRITE_CHIP, &CQuickWriteDlg::OnWriteChip),
    winfw::OnControl(BN_CLICKED, IDC_BROWSE_FLASH, &CQuickWriteDlg::OnBrowseFlash),
    winfw::OnControl(BN_CLICKED, IDC_BROWSE_EEPROM, &CQuickWriteDlg::OnBrowseEeprom),
    winfw::OnControl(EN_CHANGE, IDC_FLASH_FILE, &CQuickWriteDlg::UpdateCommandPreview),
    winfw::OnControl(EN_CHANGE, IDC_EEPROM_FILE, &CQuickWriteDlg::UpdateCommandPreview),
    winfw::OnControl(CBN_SELCHANGE, IDC_MCU_TYPE, &CQuickWriteDlg::UpdateCommandPreview),
    winfw::OnMessage(WM_DROPFILES, &CQuickWriteDlg::OnDropFiles),
    winfw::OnMessage(kShowDeferredNotice, &CQuickWriteDlg::OnShowDeferredNotice),
    winfw::OnMessage(WM_QUERYENDSESSION, &CQuickWriteDlg::OnQueryEndSession),
    winfw::OnMessage(WM_CTLCOLORSTATIC, &CQuickWriteDlg::OnCtlColorStatic),
    winfw::OnMessage(WM_ENDSESSION, &CQuickWriteDlg::OnEndSession),
};

CQuickWriteDlg::CQuickWriteDlg()
    : winfw::Dialog(IDD_MAIN_DIALOG),
      m_hIcon(LoadIconA(winfw::App::Current()->Instance(), MAKEINTRESOURCEA(IDI_APP_ICON))) {}

bool CQuickWriteDlg::OnEvent(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  return winfw::DispatchEvent(this, kEventMap, message, wParam, lParam, result);
}

void CQuickWriteDlg::DoDataExchange(winfw::DataExchange& exchange) {
  exchange.Control(IDC_MCU_TYPE, m_cbMcuType);
  exchange.Text(IDC_EEPROM_FILE, m_strEepromFile);
  exchange.Text(IDC_FLASH_FILE, m_strFlashFile);
  exchange.Text(IDC_OUTPUT, m_strOutput);
}

BOOL CQuickWriteDlg::OnInitDialog() {
  winfw::Dialog::OnInitDialog();
  DragAcceptFiles(Hwnd(), TRUE);
  // Run as administrator, the window would get no drops from Explorer otherwise.
  winfw::AllowDropsFromLowerIntegrity(Hwnd());

  HMENU systemMenu = GetSystemMenu(Hwnd(), FALSE);
  const std::string aboutText = winfw::LoadResourceString(IDS_ABOUT_MENU);
  const std::string productionText = winfw::LoadResourceString(IDS_PRODUCTION_MENU);
  if (systemMenu && !aboutText.empty()) {
    AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(systemMenu, MF_STRING, IDM_PRODUCTION, productionText.c_str());
    AppendMenuA(systemMenu, MF_STRING, IDM_ABOUT, aboutText.c_str());
  }

  SendMessageA(Hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessageA(Hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
  m_taskbar.Attach(Hwnd());
  m_strWriteLabel = winfw::WindowText(Item(IDC_WRITE_CHIP));
  m_status.Attach(Item(IDC_STATUS), 12);

  // A long run must not stop at the edit control's default 32 KB limit.
  SendDlgItemMessageA(Hwnd(), IDC_OUTPUT, EM_SETLIMITTEXT, 0, 0);

  m_strWelcome = WelcomeText();
  m_strOutput = m_strWelcome;

  m_strIniPath = settings::SettingsPathForModule(winfw::ModuleFileName(), mbcs::IsLeadByteSystem);
  LoadSettings();
  m_production =
      std::make_unique<ProductionLine>(mbcs::FolderOf(winfw::ModuleFileName(), mbcs::IsLeadByteSystem), m_strIniPath);
  m_production->Load();
  m_strEepromFile = m_strSrcEepromFilename;
  m_strFlashFile = m_strSrcFilename;

  FillMcuTypeList();
  m_cbMcuType.SelectExact(m_strLastMcuType);

  UpdateData(false);
  TakeCommandLine();
  ShowIdleStatus();
  return TRUE;
}

void CQuickWriteDlg::LoadSettings() {
  using namespace settings;
  m_strSrcFilename = ReadValue(m_strIniPath, kSectionLastPath, kKeySrcFilename, kDefaultSrcFilename);
  m_strSrcEepromFilename = ReadValue(m_strIniPath, kSectionLastPath, kKeySrcEepromFilename, kDefaultSrcEepromFilename);
  m_strMcuTypeString = ReadValue(m_strIniPath, kSectionMcuType, kKeyMcuTypeString, kDefaultMcuTypeString);
  m_strLastMcuType = ReadValue(m_strIniPath, kSectionMcuType, kKeyLastMcuType, kDefaultLastMcuType);
}

void CQuickWriteDlg::SaveSettings() {
  using namespace settings;
  m_strLastMcuType = m_cbMcuType.GetText();
  WriteValue(m_strIniPath, kSectionLastPath, kKeySrcFilename, FlashFileForCommand());
  WriteValue(m_strIniPath, kSectionLastPath, kKeySrcEepromFilename, EepromFileForCommand());
  WriteValue(m_strIniPath, kSectionMcuType, kKeyLastMcuType, m_strLastMcuType);
}

void CQuickWriteDlg::FillMcuTypeList() {
  m_astrMcuTypes = settings::SplitMcuTypeString(m_strMcuTypeString, mbcs::IsLeadByteSystem);
  for (const std::string& type : m_astrMcuTypes) m_cbMcuType.AddString(type);
}

std::optional<LRESULT> CQuickWriteDlg::OnSysCommand(UINT id) {
  if ((id & 0xFFF0) == IDM_PRODUCTION) {
    // Settings that change what a run writes wait until it is over.
    if (Busy()) return 0;
    CProductionDlg settings(m_strIniPath);
    if (settings.DoModal(Hwnd()) == IDOK) {
      m_production->Reload();
      // The command may now name the serial image in place of the EEPROM file.
      UpdateCommandPreview();
    }
    return 0;
  }
  if ((id & 0xFFF0) != IDM_ABOUT) return std::nullopt;
  CAboutDlg about;
  about.DoModal(Hwnd());
  return 0;
}

std::optional<LRESULT> CQuickWriteDlg::OnPaint() {
  if (!IsIconic(Hwnd())) return std::nullopt;
  winfw::PaintDC dc(Hwnd());
  SendMessageA(Hwnd(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.Hdc()), 0);
  RECT client;
  GetClientRect(Hwnd(), &client);
  const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
  DrawIcon(dc.Hdc(), x, y, m_hIcon);
  return 0;
}

std::optional<LRESULT> CQuickWriteDlg::OnQueryDragIcon() { return reinterpret_cast<LRESULT>(m_hIcon); }

// Escape, the Exit button and the close box all end here: the default handling
// turns a close request into the Cancel command.
void CQuickWriteDlg::OnCancel() {
  // Escape while the next chip is awaited stops the waiting, as 停止 does.
  if (m_runState == RunState::Watching) {
    StopWatching();
    return;
  }
  SaveSettings();
  m_production->FlushPendingLog();
  winfw::Dialog::OnCancel();
}

// Enter in an edit or the list would end the dialog through IDOK and lose what
// was typed; a focused button still takes Enter as its own click.
void CQuickWriteDlg::OnOK() {}

// The edits keep exactly what was typed, caret and all; the trims apply to
// what the names are used for.
std::string CQuickWriteDlg::FlashFileForCommand() const {
  std::string name = m_strFlashFile;
  mbcs::TrimRightWhiteSpace(name, mbcs::IsLeadByteSystem);
  return name;
}

std::string CQuickWriteDlg::EepromFileForCommand() const {
  std::string name = m_strEepromFile;
  mbcs::TrimLeftWhiteSpace(name, mbcs::IsLeadByteSystem);
  return name;
}

std::string CQuickWriteDlg::ComposeCommand(programmer::CommandForm form, const std::string& mcuEntry) const {
  // While serials are written, the EEPROM that goes to the chip is the image
  // with the serial laid over the user's file.
  const std::string eeprom = m_production->WritesSerial() ? m_production->SerialImagePath() : EepromFileForCommand();
  return programmer::ComposeCommand(form, mcuEntry, FlashFileForCommand(), eeprom, mbcs::IsLeadByteSystem);
}

void CQuickWriteDlg::UpdateCommandPreview() {
  UpdateData(true);
  m_strOutput = ComposeCommand(programmer::CommandForm::Preview, m_cbMcuType.GetText());
  UpdateData(false, IDC_OUTPUT);
  // The status line never speaks of another command than the one in view.
  ShowIdleStatus();
}

void CQuickWriteDlg::OnWriteChip() {
  // While the next chip is awaited the button reads 停止.
  if (m_runState == RunState::Watching) {
    StopWatching();
    return;
  }
  UpdateData(true);
  std::string entry = m_cbMcuType.GetText();
  std::optional<programmer::RunOutcome> outcome = WriteChip(entry);
  if (!outcome || m_bEnded) return;
  if (!OfferFixes(entry, *outcome) || m_bEnded) return;
  if (m_production->Enabled() && m_production->Settings().autoNext) WatchForNextChip(entry, outcome->Succeeded());
}

bool CQuickWriteDlg::OfferFixes(std::string& mcuEntry, programmer::RunOutcome& outcome) {
  programmer::FixSession session(mcuEntry, mbcs::IsLeadByteSystem);
  AvrdudeConfBesideProgram conf;
  bool asking = AsksFixes(m_strIniPath);
  while (asking) {
    // The transcript holds the signature line that a wrong chip's offer reads.
    const programmer::FixQuestion question =
        session.AfterRun(outcome.Succeeded(), outcome.findings, m_strOutput, conf.For(outcome.findings));
    if (question.kind == programmer::FixQuestion::Kind::None) return true;
    const FixAnswer answer = AskAboutFix(Hwnd(), question, session.Entry());
    if (answer.stopAsking) {
      StopAskingFixes(m_strIniPath);
      asking = false;
    }
    if (!answer.yes) return true;
    if (question.kind == programmer::FixQuestion::Kind::KeepEntry) {
      AddAndSelectMcuEntry(question.entry);
      return true;
    }
    const std::string next = session.Accept(question, answer.picked);
    if (next.empty()) return true;
    if (question.kind == programmer::FixQuestion::Kind::OtherPart) AddAndSelectMcuEntry(next);
    std::optional<programmer::RunOutcome> again = WriteChip(next);
    if (!again) return false;
    mcuEntry = next;
    outcome = std::move(*again);
  }
  return true;
}

void CQuickWriteDlg::AddAndSelectMcuEntry(const std::string& entry) {
  const std::optional<programmer::McuListUpdate> update =
      programmer::AddMcuEntry(m_strMcuTypeString, entry, mbcs::IsLeadByteSystem);
  if (!update) return;
  if (update->appended) {
    m_strMcuTypeString = update->value;
    settings::WriteValue(m_strIniPath, settings::kSectionMcuType, settings::kKeyMcuTypeString, m_strMcuTypeString);
    m_astrMcuTypes.push_back(entry);
    m_cbMcuType.AddString(entry);
  }
  if (update->index < m_astrMcuTypes.size()) m_cbMcuType.SelectExact(m_astrMcuTypes[update->index]);
}

std::optional<programmer::RunOutcome> CQuickWriteDlg::WriteChip(const std::string& mcuEntry) {
  std::optional<std::uint64_t> serial;
  const bool production = m_production->Enabled();
  if (production) {
    // The files are hashed as they are now, and a serial is marked in flight
    // before anything runs; a setting that cannot be used stops it here.
    const ProductionLine::Preparation prepared =
        m_production->PrepareRun(mcuEntry, FlashFileForCommand(), EepromFileForCommand());
    if (!prepared.error.empty()) {
      winfw::AppMessageBox(Hwnd(), prepared.error, MB_OK | MB_ICONWARNING);
      return std::nullopt;
    }
    serial = prepared.serial;
  }
  const std::string command = ComposeCommand(programmer::CommandForm::Run, mcuEntry);
  m_strOutput = command;
  if (serial) {
    m_strOutput += winfw::FormatResourceString(IDS_PROD_RUN_SERIAL, numtext::Decimal(*serial)) + "\r\n";
  }
  const int memories = (FlashFileForCommand().empty() ? 0 : 1) +
                       (m_production->WritesSerial() || !EepromFileForCommand().empty() ? 1 : 0);

  programmer::ToolRun tool;
  // The engine waits through the dialog, so the window keeps painting and
  // what the user gives meanwhile is handled (and swallowed) as it comes.
  programmer::RunEngine engine(
      tool, *this,
      [this](unsigned long milliseconds, const std::function<bool()>& done, void* wake) {
        winfw::StayResponsive(Hwnd(), milliseconds, done, wake);
      },
      mbcs::IsLeadByteSystem, memories);
  if (!engine.Start(command)) {
    const programmer::ToolProcess::StartResult& started = engine.Outcome().start;
    if (started.start == programmer::ToolProcess::Start::PipeFailed) {
      winfw::AppMessageBox(Hwnd(), winfw::LoadResourceString(IDS_ERROR_CREATE_PIPE));
    } else {
      winfw::AppMessageBox(Hwnd(), winfw::LoadResourceString(IDS_ERROR_CREATE_PROCESS));
      ShowStartFailure(started.error);
    }
    if (production) FinishProductionRun(engine.Outcome(), memories);
    return std::nullopt;
  }

  const DropsRefused noDrops(Hwnd());
  const winfw::ShutdownBlock noLogoff(Hwnd(), winfw::LoadResourceStringWide(IDS_SHUTDOWN_REASON));
  m_pEngine = &engine;
  m_pTool = &tool;
  m_runState = RunState::Running;
  m_bWriting = true;
  EnableInputs(false);
  m_taskbar.ShowProgress(0);
  ShowRunningStatus(0);

  const programmer::RunOutcome outcome = engine.Run();
  m_pEngine = nullptr;
  m_pTool = nullptr;
  m_bWriting = false;
  if (production) FinishProductionRun(outcome, memories);
  if (outcome.ending == programmer::RunOutcome::Ending::Stopped) {
    // The user chose to stop the tool and quit.
    m_taskbar.Clear();
    EndRun();
    return std::nullopt;
  }

  m_strOutput += outcome.lastOutput;
  const std::size_t resultAt = AppendResult(outcome, memories);
  ShowOutput(resultAt);
  ShowOutcomeStatus(outcome, memories);
  // Whatever was given during the run has been handled (and swallowed) by now.
  winfw::StayResponsive(Hwnd(), 0);
  EnableInputs(true);
  if (outcome.Succeeded()) {
    m_taskbar.Clear();
  } else {
    m_taskbar.ShowFailure();
  }
  if (m_runState == RunState::Stopping) {
    // A close asked for once nothing was left to stop: it goes ahead now.
    EndRun();
    return std::nullopt;
  }
  m_runState = RunState::Idle;
  if (GetForegroundWindow() != Hwnd()) m_taskbar.Flash();
  return outcome;
}

namespace {

// A poll's output is read, not shown: the output area keeps the last write's.
class UnshownOutput : public programmer::RunObserver {
 public:
  void OutputAdded(std::string_view) override {}
  void Progress(int) override {}
  void Finished(const programmer::RunOutcome&) override {}
};

}  // namespace

void CQuickWriteDlg::WatchForNextChip(const std::string& mcuEntry, bool lastSucceeded) {
  programmer::ChipWatch watch;
  const DropsRefused noDrops(Hwnd());
  m_runState = RunState::Watching;
  ShowWatching(true);
  ShowWatchStatus(watch, lastSucceeded);
  while (m_runState == RunState::Watching) {
    const DWORD pollStart = GetTickCount();
    std::string output;
    const programmer::RunOutcome poll = PollChip(mcuEntry, output);
    if (m_runState != RunState::Watching) break;

    const programmer::PollReading reading = programmer::ReadPoll(poll, output);
    switch (watch.Next(reading)) {
      case programmer::ChipWatch::Action::Poll:
        break;
      case programmer::ChipWatch::Action::Write: {
        ShowWatching(false);
        m_runState = RunState::Idle;
        const std::optional<programmer::RunOutcome> written = WriteChip(mcuEntry);
        // Not written (a production setting refused it, avrdude did not
        // start: the user has been told), or the program ends with it.
        if (!written || m_bEnded) return;
        lastSucceeded = written->Succeeded();
        watch.Written();
        m_runState = RunState::Watching;
        ShowWatching(true);
        break;
      }
      case programmer::ChipWatch::Action::PassOver:
        m_production->PassOverChip(mcuEntry, FlashFileForCommand(), EepromFileForCommand());
        m_strOutput += "\r\n" +
                       winfw::FormatResourceStrings(
                           IDS_AUTO_PASSED_OVER,
                           {watch.PassedOverPart(), programmer::EntryPart(mcuEntry, mbcs::IsLeadByteSystem)}) +
                       "\r\n";
        ShowOutput(std::string::npos);
        break;
      case programmer::ChipWatch::Action::GiveUp: {
        // What avrdude said goes in view, with its help, as after a write.
        m_strOutput = programmer::ComposePollCommand(mcuEntry) + output;
        if (poll.ending == programmer::RunOutcome::Ending::NotStarted) {
          ShowStartFailure(poll.start.error);
        } else {
          AppendResult(poll, 0);
        }
        m_strOutput += "\r\n" + winfw::LoadResourceString(IDS_AUTO_STOPPED) + "\r\n";
        ShowOutput(std::string::npos);
        ShowWatching(false);
        m_runState = RunState::Idle;
        m_status.Show(winfw::LoadResourceString(IDS_AUTO_STOPPED), winfw::StatusText::Tone::Bad);
        return;
      }
    }
    ShowWatchStatus(watch, lastSucceeded);
    const DWORD took = GetTickCount() - pollStart;
    if (took < watch.PollPeriodMs()) {
      winfw::StayResponsive(Hwnd(), watch.PollPeriodMs() - took, [this] { return m_runState != RunState::Watching; });
    }
  }
  ShowWatching(false);
  if (m_runState == RunState::Stopping) {
    // Closed while waiting: nothing was being written, so nothing was asked.
    EndRun();
    return;
  }
  m_runState = RunState::Idle;
  ShowIdleStatus();
}

programmer::RunOutcome CQuickWriteDlg::PollChip(const std::string& mcuEntry, std::string& output) {
  programmer::ToolRun tool;
  UnshownOutput unshown;
  programmer::RunEngine engine(
      tool, unshown,
      [this](unsigned long milliseconds, const std::function<bool()>& done, void* wake) {
        winfw::StayResponsive(Hwnd(), milliseconds, done, wake);
      },
      mbcs::IsLeadByteSystem, 0);
  if (!engine.Start(programmer::ComposePollCommand(mcuEntry))) return engine.Outcome();
  m_pEngine = &engine;
  m_pTool = &tool;
  programmer::RunOutcome outcome = engine.Run();
  m_pEngine = nullptr;
  m_pTool = nullptr;
  output = engine.Output();
  return outcome;
}

void CQuickWriteDlg::ShowWatching(bool watching) {
  HWND button = Item(IDC_WRITE_CHIP);
  SetWindowTextA(button, watching ? winfw::LoadResourceString(IDS_AUTO_STOP).c_str() : m_strWriteLabel.c_str());
  EnableInputs(!watching);
  if (!watching) return;
  EnableWindow(button, TRUE);
  SendMessageA(Hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(button), TRUE);
}

void CQuickWriteDlg::ShowWatchStatus(const programmer::ChipWatch& watch, bool lastSucceeded) {
  using Tone = winfw::StatusText::Tone;
  std::string text;
  Tone tone = Tone::Plain;
  switch (watch.Showing()) {
    case programmer::ChipWatch::Shown::WaitingForRemoval:
      // The chip just written is still in the socket: its result stays in colour.
      text = winfw::LoadResourceString(IDS_AUTO_WAIT_REMOVAL);
      tone = lastSucceeded ? Tone::Good : Tone::Bad;
      break;
    case programmer::ChipWatch::Shown::WaitingForChip:
      text = winfw::LoadResourceString(IDS_AUTO_WAIT_CHIP);
      break;
    case programmer::ChipWatch::Shown::WrongChip:
      text = winfw::FormatResourceString(IDS_AUTO_WRONG_CHIP, watch.PassedOverPart());
      tone = Tone::Bad;
      break;
    case programmer::ChipWatch::Shown::NoProgrammer:
      text = winfw::LoadResourceString(IDS_AUTO_NO_USBASP);
      tone = Tone::Bad;
      break;
  }
  m_status.Show(text + " · " + m_production->StatusSuffix(), tone);
}

void CQuickWriteDlg::StopWatching() {
  m_runState = RunState::LeavingWatch;
  if (m_pEngine) m_pEngine->Stop();
}

bool CQuickWriteDlg::TakesCommandWhileBusy(UINT id) const {
  return m_runState == RunState::Watching && (id == IDC_WRITE_CHIP || id == IDCANCEL);
}

// Every way out of a run that ends the program (stopped on request, a close
// in the run's last moment) ends here.
void CQuickWriteDlg::EndRun() {
  m_runState = RunState::Idle;
  m_bEnded = true;
  OnCancel();
}

void CQuickWriteDlg::FinishProductionRun(const programmer::RunOutcome& outcome, int memories) {
  using Ending = programmer::RunOutcome::Ending;
  ProductionLine::Outcome booked;
  if (outcome.ending == Ending::NotStarted || (outcome.Succeeded() && memories == 0)) {
    booked.result = production::RunResult::NotWritten;
  } else {
    booked.result = outcome.Succeeded() ? production::RunResult::Succeeded : production::RunResult::Failed;
  }
  if (outcome.ending == Ending::Exited) booked.exitStatus = static_cast<std::uint32_t>(outcome.exitCode);
  if (outcome.ending != Ending::NotStarted) {
    booked.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(outcome.took).count();
  }
  if (!outcome.findings.empty()) booked.firstFailure = outcome.findings.front().kind;
  m_production->FinishRun(booked);
}

void CQuickWriteDlg::ShowIdleStatus() {
  if (m_production && m_production->Enabled()) {
    m_status.Show(m_production->StatusSuffix(), winfw::StatusText::Tone::Plain);
  } else {
    m_status.Clear();
  }
}

void CQuickWriteDlg::OutputAdded(std::string_view text) {
  m_strOutput += text;
  ShowOutput(std::string::npos);
}

void CQuickWriteDlg::Progress(int permille) {
  m_taskbar.ShowProgress(permille);
  ShowRunningStatus(permille);
}

// The dialog reads the outcome when Run returns.
void CQuickWriteDlg::Finished(const programmer::RunOutcome&) {}

std::size_t CQuickWriteDlg::AppendResult(const programmer::RunOutcome& outcome, int memories) {
  using Ending = programmer::RunOutcome::Ending;
  // The result goes on a line of its own after a blank one.
  if (!m_strOutput.empty() && m_strOutput.back() != '\n') m_strOutput += "\r\n";
  m_strOutput += "\r\n";
  const std::size_t resultAt = m_strOutput.size();

  if (outcome.ending != Ending::Exited) {
    m_strOutput += winfw::LoadResourceString(IDS_RESULT_TOOL_STILL_RUNS);
  } else if (outcome.exitCode == 0) {
    // With neither name avrdude only reads the signature: a connection test, no write.
    m_strOutput += winfw::LoadResourceString(memories > 0 ? IDS_RESULT_SUCCESS : IDS_RESULT_NOTHING_WRITTEN);
  } else {
    m_strOutput += winfw::FormatResourceString(IDS_RESULT_FAILURE, numtext::ExitStatus(outcome.exitCode));
  }
  m_strOutput += "\r\n";
  if (outcome.ending == Ending::Exited && outcome.endedByQuiet) {
    m_strOutput += winfw::LoadResourceString(IDS_RESULT_OUTPUT_HELD) + "\r\n";
  }
  for (const programmer::FailureFinding& finding : outcome.findings) {
    m_strOutput += "\r\n" + winfw::LoadResourceString(HelpTextId(finding.kind)) + "\r\n";
    if (finding.kind == programmer::KnownFailure::NoUsbDevice) m_strOutput += "\r\n" + UsbaspDriverCaseText() + "\r\n";
    if (finding.kind == programmer::KnownFailure::WrongChip && !finding.detail.empty()) {
      m_strOutput += winfw::FormatResourceString(IDS_HELP_DETECTED_CHIP, finding.detail) + "\r\n";
    }
  }
  return resultAt;
}

void CQuickWriteDlg::ShowStartFailure(DWORD error) {
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    const std::string folder = mbcs::FolderOf(winfw::ModuleFileName(), mbcs::IsLeadByteSystem);
    m_strOutput += "\r\n" + winfw::LoadResourceString(IDS_TOOL_MISSING) + "\r\n" + folder + "\r\n";
  } else {
    // A file that is no program (193), one an antivirus holds (5), ...: the
    // system says best what is wrong, in the user's language.
    m_strOutput += "\r\n" + winfw::FormatResourceString(IDS_TOOL_START_ERROR, numtext::Decimal(error)) + "\r\n" +
                   winfw::SystemErrorText(error) + "\r\n";
  }
  UpdateData(false, IDC_OUTPUT);
}

void CQuickWriteDlg::EnableInputs(bool enable) {
  static const int kInputs[] = {IDC_FLASH_FILE,    IDC_EEPROM_FILE, IDC_MCU_TYPE, IDC_BROWSE_FLASH,
                                IDC_BROWSE_EEPROM, IDC_WRITE_CHIP,  IDCANCEL};
  for (int id : kInputs) EnableWindow(Item(id), enable);
  if (enable) SendMessageA(Hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDC_WRITE_CHIP)), TRUE);
}

void CQuickWriteDlg::ShowOutput(std::size_t keepInView) {
  HWND output = Item(IDC_OUTPUT);
  // A reader who has scrolled up keeps his place; otherwise the view follows the end.
  SCROLLINFO bar = {};
  bar.cbSize = sizeof bar;
  bar.fMask = SIF_ALL;
  const bool following =
      !GetScrollInfo(output, SB_VERT, &bar) || bar.nPage == 0 || bar.nPos + static_cast<int>(bar.nPage) > bar.nMax;
  const LRESULT firstLine = SendMessageA(output, EM_GETFIRSTVISIBLELINE, 0, 0);
  DWORD selStart = 0, selEnd = 0;
  SendMessageA(output, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));

  UpdateData(false, IDC_OUTPUT);

  if (keepInView != std::string::npos) {
    ScrollOutputToEnd();
    // The result line stays in view when the help after it is long.
    const LRESULT resultLine = SendMessageA(output, EM_LINEFROMCHAR, keepInView, 0);
    const LRESULT top = SendMessageA(output, EM_GETFIRSTVISIBLELINE, 0, 0);
    if (top > resultLine) SendMessageA(output, EM_LINESCROLL, 0, resultLine - top);
  } else if (following) {
    ScrollOutputToEnd();
  } else {
    SendMessageA(output, EM_SETSEL, selStart, selEnd);
    const LRESULT top = SendMessageA(output, EM_GETFIRSTVISIBLELINE, 0, 0);
    SendMessageA(output, EM_LINESCROLL, 0, firstLine - top);
  }
}

void CQuickWriteDlg::ScrollOutputToEnd() {
  HWND output = Item(IDC_OUTPUT);
  const LPARAM end = GetWindowTextLengthA(output);
  SendMessageA(output, EM_SETSEL, static_cast<WPARAM>(end), end);
  SendMessageA(output, EM_SCROLLCARET, 0, 0);
}

void CQuickWriteDlg::OnCloseWhileBusy() {
  if (m_runState == RunState::Watching || m_runState == RunState::LeavingWatch) {
    // Nothing is being written: the window closes without a question once the poll under way has ended.
    m_runState = RunState::Stopping;
    if (m_pEngine) m_pEngine->Stop();
    return;
  }
  if (m_runState != RunState::Running) return;
  if (!m_pEngine || !m_pEngine->Running() || ToolHasExited()) {
    // The tool has exited and the result is on its way: nothing is left to
    // stop or to ask about, so the close goes ahead once the result is in.
    m_runState = RunState::Stopping;
    return;
  }
  // While the question is open the run waits, its output kept in the pipe; a
  // second close request meanwhile asks nothing more.
  m_runState = RunState::AskingToStop;
  const int answer = winfw::AppMessageBox(Hwnd(), winfw::LoadResourceString(IDS_ASK_STOP_AND_QUIT),
                                          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  if (answer != IDYES) {
    m_runState = RunState::Running;
    return;
  }
  m_runState = RunState::Stopping;
  if (m_pEngine) m_pEngine->Stop();
}

bool CQuickWriteDlg::ToolHasExited() const { return m_pTool && m_pTool->Exited(); }

void CQuickWriteDlg::OnBrowseFlash() { BrowseFor(m_strSrcFilename, m_strFlashFile, IDS_FILTER_PROGRAM); }

void CQuickWriteDlg::OnBrowseEeprom() { BrowseFor(m_strSrcEepromFilename, m_strEepromFile, IDS_FILTER_EEPROM); }

void CQuickWriteDlg::BrowseFor(std::string& rememberedPath, std::string& editMember, UINT filterId) {
  winfw::FileDialog dialog(Hwnd(), "", rememberedPath, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                           winfw::LoadResourceString(filterId));
  // Cancel, and a refused name, leave the edit as the user left it.
  if (dialog.DoModal() != IDOK) return;
  const std::optional<std::string> picked = mbcs::ToAnsiExactly(dialog.PathName());
  if (!picked) {
    winfw::AppMessageBoxWide(Hwnd(), NotInCodePageMessage({dialog.PathName()}));
    return;
  }
  rememberedPath = *picked;
  editMember = rememberedPath;
  UpdateData(false);
  UpdateCommandPreview();
}

std::optional<LRESULT> CQuickWriteDlg::OnDropFiles(HDROP drop) {
  if (m_runState != RunState::Idle) {
    DragFinish(drop);
    return 0;
  }
  POINT point = {};
  const bool inClientArea = DragQueryPoint(drop, &point) != FALSE;
  const programmer::DropSpot spot = inClientArea ? DropSpotAt(point) : programmer::DropSpot::Elsewhere;
  // Three names are enough to know that there are too many.
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  std::vector<std::wstring> names;
  for (UINT index = 0; index < count && index < 3; ++index) {
    std::wstring name(DragQueryFileW(drop, index, nullptr, 0) + 1, L'\0');
    name.resize(DragQueryFileW(drop, index, &name[0], static_cast<UINT>(name.size())));
    names.push_back(name);
  }
  DragFinish(drop);

  const std::wstring refusal = TakeFileNames(names, spot);
  if (!refusal.empty()) winfw::AppMessageBoxWide(Hwnd(), refusal);
  return 0;
}

programmer::DropSpot CQuickWriteDlg::DropSpotAt(POINT point) const {
  ClientToScreen(Hwnd(), &point);
  const auto over = [this, point](int id) {
    RECT rect;
    return GetWindowRect(Item(id), &rect) && PtInRect(&rect, point);
  };
  if (over(IDC_FLASH_FILE) || over(IDC_BROWSE_FLASH)) return programmer::DropSpot::ProgramSlot;
  if (over(IDC_EEPROM_FILE) || over(IDC_BROWSE_EEPROM)) return programmer::DropSpot::EepromSlot;
  return programmer::DropSpot::Elsewhere;
}

std::wstring CQuickWriteDlg::TakeFileNames(const std::vector<std::wstring>& names, programmer::DropSpot spot) {
  std::vector<programmer::GivenName> given;
  std::vector<std::wstring> unmappable;
  for (const std::wstring& wide : names) {
    const std::optional<std::string> ansi = mbcs::ToAnsiExactly(wide);
    if (!ansi) unmappable.push_back(wide);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    given.push_back({ansi.value_or(std::string()), folder});
  }

  const programmer::Placement placed = programmer::PlaceNames(given, spot, mbcs::IsLeadByteSystem);
  switch (placed.outcome) {
    case programmer::Placement::Outcome::Nothing:
      return std::wstring();
    case programmer::Placement::Outcome::TooMany:
      return winfw::LoadResourceStringWide(IDS_DROP_TOO_MANY);
    case programmer::Placement::Outcome::Folder:
      return winfw::LoadResourceStringWide(IDS_DROP_FOLDER);
    case programmer::Placement::Outcome::Placed:
      break;
  }
  // avrdude's narrow command line could never open such a file: take none of them.
  if (!unmappable.empty()) return NotInCodePageMessage(unmappable);

  // A taken name is where the slot's next Browse starts, as a browsed one is.
  if (placed.program) m_strFlashFile = m_strSrcFilename = *placed.program;
  if (placed.eeprom) m_strEepromFile = m_strSrcEepromFilename = *placed.eeprom;
  UpdateData(false);
  UpdateCommandPreview();
  return std::wstring();
}

void CQuickWriteDlg::TakeCommandLine() {
  // Split as UTF-8, so that a name outside the code page arrives whole and can
  // be refused by name.
  const std::vector<std::string> words =
      programmer::CommandLineArguments(mbcs::ToUtf8(GetCommandLineW()), mbcs::IsLeadByteNone);
  std::vector<std::wstring> names;
  for (const std::string& word : words) {
    if (word.empty()) continue;
    // The tool and the next start may run in another folder than this one.
    const std::wstring relative = mbcs::FromUtf8(word);
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = GetFullPathNameW(relative.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    if (length >= full.size()) {
      full.resize(length);
      length = GetFullPathNameW(relative.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    }
    full.resize(length < full.size() ? length : 0);
    names.push_back(full.empty() ? relative : full);
  }
  if (names.empty()) return;

  const std::wstring refusal = TakeFileNames(names, programmer::DropSpot::Elsewhere);
  if (!refusal.empty()) {
    m_strDeferredNotice = refusal;
    PostMessageA(Hwnd(), kShowDeferredNotice, 0, 0);
    return;
  }
  // A name that is not there still fills its edit, so the user sees what was asked for.
  bool missing = false;
  for (const std::wstring& name : names) {
    if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
    m_strOutput +=
        winfw::LoadResourceString(IDS_FILE_NOT_FOUND) + mbcs::ToAnsiExactly(name).value_or(std::string()) + "\r\n";
    missing = true;
  }
  if (missing) UpdateData(false);
}

// A logoff or shutdown in the middle of a write would leave the chip half
// written: refuse it then, with the reason Windows shows (set while the run lasts).
std::optional<LRESULT> CQuickWriteDlg::OnCtlColorStatic(WPARAM dc, LPARAM control) {
  HBRUSH brush = m_status.OnCtlColor(reinterpret_cast<HDC>(dc), reinterpret_cast<HWND>(control));
  if (!brush) return std::nullopt;
  return reinterpret_cast<LRESULT>(brush);
}

void CQuickWriteDlg::ShowRunningStatus(int permille) {
  m_status.Show(winfw::FormatResourceString(IDS_STATUS_RUNNING, numtext::Decimal(permille / 10) + "%"),
                winfw::StatusText::Tone::Plain);
}

void CQuickWriteDlg::ShowOutcomeStatus(const programmer::RunOutcome& outcome, int memories) {
  using Tone = winfw::StatusText::Tone;
  const std::string seconds =
      numtext::Seconds(std::chrono::duration_cast<std::chrono::milliseconds>(outcome.took).count());
  // In production mode the counts follow, and the next serial.
  const std::string counts = m_production->Enabled() ? " · " + m_production->StatusSuffix() : std::string();
  if (outcome.ending != programmer::RunOutcome::Ending::Exited) {
    m_status.Show(winfw::LoadResourceString(IDS_STATUS_STILL_RUNS) + counts, Tone::Neutral);
  } else if (outcome.exitCode == 0) {
    m_status.Show(
        winfw::FormatResourceString(memories > 0 ? IDS_STATUS_SUCCESS : IDS_STATUS_NOTHING_WRITTEN, seconds) + counts,
        memories > 0 ? Tone::Good : Tone::Neutral);
  } else {
    std::string text = winfw::FormatResourceString(IDS_STATUS_FAILURE, seconds);
    if (!outcome.findings.empty())
      text += " · " + winfw::LoadResourceString(ShortNameId(outcome.findings.front().kind));
    m_status.Show(text + counts, Tone::Bad);
  }
}

std::optional<LRESULT> CQuickWriteDlg::OnQueryEndSession() { return m_bWriting ? FALSE : TRUE; }

// The session ends without a close request: keep what was typed.
std::optional<LRESULT> CQuickWriteDlg::OnEndSession(UINT ending) {
  if (!ending) return 0;
  UpdateData(true);
  SaveSettings();
  // Windows ends the program after this; the tool must not go on writing alone.
  if (m_pEngine) m_pEngine->Stop();
  return 0;
}

std::optional<LRESULT> CQuickWriteDlg::OnShowDeferredNotice() {
  std::wstring notice;
  notice.swap(m_strDeferredNotice);
  if (!notice.empty()) winfw::AppMessageBoxWide(Hwnd(), notice);
  return 0;
}
