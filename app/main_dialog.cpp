#include "app/main_dialog.h"

#include <shellapi.h>

#include <deque>

#include "app/about_dialog.h"
#include "app/fuse_dialog.h"
#include "app/given_names.h"
#include "app/production_dialog.h"
#include "app/welcome_text.h"
#include "base/mbcs_text_win.h"
#include "base/module_path.h"
#include "base/number_text.h"
#include "programmer/chip_check.h"
#include "programmer/fix_offer.h"
#include "settings/settings_file.h"
#include "settings/settings_path.h"
#include "winfw/app.h"
#include "winfw/awake_time.h"
#include "winfw/data_exchange.h"
#include "winfw/file_dialog.h"
#include "winfw/window.h"

namespace {

constexpr UINT kShowDeferredNotice = WM_APP + 12;
constexpr UINT kRunNews = WM_APP + 13;
constexpr UINT kDpiSettled = WM_APP + 14;
// The USBasps' listing, then a message per USBasp's line.
constexpr UINT kSocketNews = WM_APP + 32;

// The system keeps the low four bits of a system command and its own commands from 0xF000 on.
static_assert((IDM_ABOUT & 0xFFF0) == IDM_ABOUT && IDM_ABOUT < 0xF000, "IDM_ABOUT is no valid system-menu id");
static_assert((IDM_IDENTIFY_CHIP & 0xFFF0) == IDM_IDENTIFY_CHIP && IDM_IDENTIFY_CHIP < 0xF000,
              "IDM_IDENTIFY_CHIP is no valid system-menu id");

#ifndef BCN_DROPDOWN
#define BCN_DROPDOWN (0U - 1250U + 0x0002)
#endif

// The checks of the chip, as 写芯片's menu and the system menu offer them.
struct CheckItem {
  UINT id;
  UINT text;
  programmer::ChipCheck check;
};
constexpr CheckItem kCheckItems[] = {
    {IDM_READ_CHIP, IDS_READ_CHIP_MENU, programmer::ChipCheck::ReadBack},
    {IDM_VERIFY_CHIP, IDS_VERIFY_CHIP_MENU, programmer::ChipCheck::Verify},
    {IDM_ERASE_CHIP, IDS_ERASE_CHIP_MENU, programmer::ChipCheck::Erase},
    {IDM_IDENTIFY_CHIP, IDS_IDENTIFY_CHIP_MENU, programmer::ChipCheck::Identify},
};

const CheckItem* CheckItemOf(UINT id) {
  for (const CheckItem& item : kCheckItems) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

line::Millis Now() { return winfw::AwakeMillis(); }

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
    winfw::OnMessage(kRunNews, &CQuickWriteDlg::OnRunNews),
    winfw::OnMessage(WM_TIMER, &CQuickWriteDlg::OnTimer),
    winfw::OnMessage(WM_COPYDATA, &CQuickWriteDlg::OnCopyData),
    winfw::OnMessage(WM_DPICHANGED, &CQuickWriteDlg::OnDpiChanged),
    winfw::OnMessage(kDpiSettled, &CQuickWriteDlg::OnDpiSettled),
};

CQuickWriteDlg::CQuickWriteDlg(const SingleInstance& instance)
    : winfw::Dialog(IDD_MAIN_DIALOG),
      m_instance(instance),
      m_hIcon(LoadIconW(winfw::App::Current()->Instance(), MAKEINTRESOURCEW(IDI_APP_ICON))) {}

bool CQuickWriteDlg::OnEvent(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (m_sockets) {
    if (m_sockets->OnMessage(message)) {
      result = 0;
      return true;
    }
    if (message == WM_NOTIFY && m_sockets->OnNotify(*reinterpret_cast<const NMHDR*>(lParam), result)) return true;
    if (message == WM_NOTIFY) {
      const NMHDR& header = *reinterpret_cast<const NMHDR*>(lParam);
      if (header.idFrom == IDC_WRITE_CHIP && header.code == BCN_DROPDOWN) {
        ShowCheckMenu();
        result = 0;
        return true;
      }
    }
    // A USB device came or went (broadcast to every top-level window).
    if (message == WM_DEVICECHANGE) m_sockets->DeviceChanged();
  }
  return winfw::DispatchEvent(this, kEventMap, message, wParam, lParam, result);
}

void CQuickWriteDlg::DoDataExchange(winfw::DataExchange& exchange) {
  exchange.Control(IDC_MCU_TYPE, m_mcuList.Control());
  exchange.Text(IDC_EEPROM_FILE, m_strEepromFile);
  exchange.Text(IDC_FLASH_FILE, m_strFlashFile);
}

BOOL CQuickWriteDlg::OnInitDialog() {
  winfw::Dialog::OnInitDialog();
  DragAcceptFiles(Hwnd(), TRUE);
  // Run as administrator, the window would get no drops from Explorer, and no
  // names from a second start, otherwise.
  winfw::AllowFilesFromLowerIntegrity(Hwnd());

  winfw::AddSystemMenuItems(Hwnd(), {{IDM_READ_CHIP, winfw::LoadResourceString(IDS_READ_CHIP_MENU)},
                                     {IDM_VERIFY_CHIP, winfw::LoadResourceString(IDS_VERIFY_CHIP_MENU)},
                                     {IDM_ERASE_CHIP, winfw::LoadResourceString(IDS_ERASE_CHIP_MENU)},
                                     {IDM_IDENTIFY_CHIP, winfw::LoadResourceString(IDS_IDENTIFY_CHIP_MENU)}});
  winfw::AddSystemMenuItems(Hwnd(), {{IDM_PRODUCTION, winfw::LoadResourceString(IDS_PRODUCTION_MENU)},
                                     {IDM_FUSES, winfw::LoadResourceString(IDS_FUSES_MENU)},
                                     {IDM_ABOUT, winfw::LoadResourceString(IDS_ABOUT_MENU)}});

  // The big icon is the window class's (RegisterDialogClass), as is the small one at the system's DPI.
  m_smallIcon.Show(Hwnd(), IDI_APP_ICON);
  m_strWriteLabel = winfw::WindowText(Item(IDC_WRITE_CHIP));

  m_strIniPath = settings::SettingsPathForModule(winfw::ModuleFileName(), mbcs::IsLeadByteCp936);
  const settings::Remembered remembered = settings::ReadRemembered(m_strIniPath);
  m_strSrcFilename = remembered.programFile;
  m_strSrcEepromFilename = remembered.eepromFile;
  programmer::RemoveLeftoversOfEndedRuns(mbcs::ToWide(mbcs::FolderOf(winfw::ModuleFileName(), mbcs::IsLeadByteCp936)));
  m_production =
      std::make_unique<ProductionLine>(mbcs::FolderOf(winfw::ModuleFileName(), mbcs::IsLeadByteCp936), m_strIniPath);
  m_production->Load();
  m_display.Attach(Hwnd(), IDC_OUTPUT, IDC_STATUS, m_production.get());
  m_display.SetText(WelcomeText());
  m_fixes = std::make_unique<FixAdviceBesideProgram>(m_strIniPath);
  m_line = std::make_unique<line::OperatorLine>(*m_production, *m_fixes, mbcs::IsLeadByteCp936);
  m_host = std::make_unique<LineHost>(Hwnd(), kRunNews, *m_line, [this](line::Orders orders) { Carry(orders); });
  SocketHost::Owner owner;
  owner.command = [this](const line::Order& order, const line::Usbasp& usbasp) { return SocketCommand(order, usbasp); };
  owner.showWatching = [this](bool watching) {
    ShowInputs(watching ? Inputs::StopOnly : Inputs::All);
    if (!watching && m_socketCopies) {
      m_copies.Remove();
      m_socketCopies = false;
    }
  };
  owner.saveSettings = [this]() {
    UpdateData(true);
    SaveSettings();
  };
  owner.endProgram = [this]() { EndProgram(); };
  m_sockets = std::make_unique<SocketHost>(Hwnd(), kSocketNews, m_display, *m_production, *m_fixes, m_strIniPath,
                                           std::move(owner));
  m_strEepromFile = m_strSrcEepromFilename;
  m_strFlashFile = m_strSrcFilename;
  m_mcuList.Fill(remembered.mcuTypeString, remembered.mcuType);

  UpdateData(false);
  TakeGivenNames(CommandLineNames());
  m_instance.MarkWindow(Hwnd());
  m_display.ShowIdleStatus();
  return TRUE;
}

void CQuickWriteDlg::SaveSettings() {
  settings::WriteRemembered(m_strIniPath, {FlashFileForCommand(), EepromFileForCommand(), "", m_mcuList.Picked()});
  m_production->FlushPendingLog();
}

std::optional<LRESULT> CQuickWriteDlg::OnSysCommand(UINT id) {
  const UINT item = id & 0xFFF0;
  if (const CheckItem* check = CheckItemOf(item)) {
    OnCheckChip(check->check);
    return 0;
  }
  if (item != IDM_PRODUCTION && item != IDM_FUSES && item != IDM_ABOUT) return std::nullopt;
  if (item == IDM_ABOUT) {
    CAboutDlg().DoModal(Hwnd());
    return 0;
  }
  // Settings that change what a run writes, and the chip itself, wait until the line is idle.
  if (Busy()) return 0;
  if (item == IDM_FUSES) {
    RunFuseDialog(Hwnd(), m_mcuList.Picked(), FlashFileForCommand(), m_strIniPath);
  } else if (CProductionDlg(m_strIniPath, m_production->Runs()).DoModal(Hwnd()) != IDOK) {
    return 0;
  }
  // Either may have changed what production writes: the serial image, or the fuses.
  m_production->Reload();
  UpdateCommandPreview();
  return 0;
}

std::optional<LRESULT> CQuickWriteDlg::OnPaint() {
  return winfw::PaintMinimizedIcon(Hwnd(), m_hIcon) ? std::optional<LRESULT>(0) : std::nullopt;
}

std::optional<LRESULT> CQuickWriteDlg::OnQueryDragIcon() { return reinterpret_cast<LRESULT>(m_hIcon); }

// Escape, the Exit button and the close box while idle all end here.
void CQuickWriteDlg::OnCancel() {
  if (m_sockets->Active()) {
    m_sockets->Cancel();
  } else if (!m_sockets->Listing()) {
    Carry(m_line->Cancel(Now()));
  }
}

void CQuickWriteDlg::OnCloseWhileBusy() {
  if (m_sockets->Active()) {
    m_sockets->Close();
  } else if (!m_sockets->Listing()) {
    Carry(m_line->Close(Now()));
  }
}

bool CQuickWriteDlg::TakesCommandWhileBusy(UINT id) const {
  return (m_line->Watching() || m_sockets->Watching()) && (id == IDC_WRITE_CHIP || id == IDCANCEL);
}

// Enter in an edit or the list would end the dialog through IDOK and lose what
// was typed; a focused button still takes Enter as its own click.
void CQuickWriteDlg::OnOK() {}

std::string CQuickWriteDlg::FlashFileForCommand() const {
  return programmer::ProgramFileForCommand(m_strFlashFile, mbcs::IsLeadByteCp936);
}

std::string CQuickWriteDlg::EepromFileForCommand() const {
  return programmer::EepromFileForCommand(m_strEepromFile, mbcs::IsLeadByteCp936);
}

line::WriteRequest CQuickWriteDlg::EditsRequest() const {
  return {m_mcuList.Picked(), FlashFileForCommand(), EepromFileForCommand()};
}

WriteCommand CQuickWriteDlg::ComposeCommand(programmer::CommandForm form, const line::WriteRequest& request) const {
  return ComposeCommand(form, request, m_production->SerialImagePath());
}

WriteCommand CQuickWriteDlg::ComposeCommand(programmer::CommandForm form, const line::WriteRequest& request,
                                            const std::string& serialImage) const {
  // While serials are written, the EEPROM that goes to the chip is the image
  // with the serial laid over the user's file.
  const std::string eeprom = m_production->WritesSerial() ? serialImage : request.eepromFile;
  return ComposeWriteCommand(form, request.entry, request.flashFile, eeprom, m_production->FuseOperations());
}

void CQuickWriteDlg::UpdateCommandPreview() {
  UpdateData(true);
  const WriteCommand preview = ComposeCommand(programmer::CommandForm::Preview, EditsRequest());
  m_display.SetText(preview.notes + preview.command);
  // The status line never speaks of another command than the one in view.
  m_display.ShowIdleStatus();
}

void CQuickWriteDlg::OnWriteChip() {
  if (m_sockets->Listing()) return;
  // While the next chip is awaited the button reads 停止, and the names stay as they were.
  if (!Busy()) UpdateData(true);
  line::WriteRequest request = EditsRequest();
  request.memories =
      (request.flashFile.empty() ? 0 : 1) + (m_production->WritesSerial() || !request.eepromFile.empty() ? 1 : 0);
  if (m_sockets->Active()) {
    m_sockets->Click(request);
    return;
  }
  // Hands-free production looks for more than one USBasp first; with one the line is as it always was.
  if (!Busy() && m_production->Enabled() && m_production->HandsFree() &&
      m_sockets->List(request.entry, [this, request](const programmer::UsbaspListing& listing) {
        if (listing.kind == programmer::UsbaspListing::Kind::Listed && listing.usbasps.size() >= 2) {
          m_sockets->Start(listing, request);
        } else {
          ShowInputs(Inputs::All);
          Carry(m_line->Click(request, Now()));
        }
      })) {
    ShowInputs(Inputs::None);
    m_display.ShowStatusLine({winfw::LoadResourceString(IDS_SOCKETS_LISTING), winfw::StatusText::Tone::Neutral});
    return;
  }
  Carry(m_line->Click(request, Now()));
}

void CQuickWriteDlg::ShowCheckMenu() {
  if (Busy() || m_sockets->Listing() || m_sockets->Active()) return;
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  for (const CheckItem& item : kCheckItems) {
    AppendMenuW(menu, MF_STRING, item.id, mbcs::ToWide(winfw::LoadResourceString(item.text)).c_str());
  }
  RECT button;
  GetWindowRect(Item(IDC_WRITE_CHIP), &button);
  const UINT picked = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, button.left,
                                                       button.bottom, 0, Hwnd(), nullptr));
  DestroyMenu(menu);
  if (const CheckItem* item = CheckItemOf(picked)) OnCheckChip(item->check);
}

void CQuickWriteDlg::OnCheckChip(programmer::ChipCheck check) {
  using programmer::ChipCheck;
  // Never during a run, the hands-free watch, a fix question or the lines of several USBasps.
  if (Busy() || !m_line->Idle() || m_sockets->Listing() || m_sockets->Active()) return;
  UpdateData(true);
  line::WriteRequest request = EditsRequest();
  switch (check) {
    case ChipCheck::ReadBack: {
      const auto names = AskReadBackNames(request.entry);
      if (!names) return;
      const std::string refusal = m_readBack.Prepare(names->first, names->second);
      if (!refusal.empty()) {
        winfw::AppMessageBox(Hwnd(), refusal, MB_OK | MB_ICONWARNING);
        return;
      }
      request.flashFile = names->first;
      request.eepromFile = names->second;
      break;
    }
    case ChipCheck::Verify:
      if (request.flashFile.empty() && request.eepromFile.empty()) {
        winfw::AppMessageBox(Hwnd(), winfw::LoadResourceString(IDS_VERIFY_NO_FILES), MB_OK | MB_ICONINFORMATION);
        return;
      }
      break;
    case ChipCheck::Erase:
      if (winfw::AppMessageBox(Hwnd(), winfw::FormatResourceString(IDS_ERASE_ASK, request.entry),
                               MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
        return;
      }
      break;
    case ChipCheck::Identify:
    case ChipCheck::None:
      break;
  }
  request.memories = 0;
  Carry(m_line->Check(check, request, Now()));
}

std::optional<std::pair<std::string, std::string>> CQuickWriteDlg::AskReadBackNames(const std::string& entry) {
  // Proposed beside the program file, named after the part, so that a read never offers to overwrite the file written.
  const std::string folder =
      m_strFlashFile.empty() ? std::string() : mbcs::FolderOf(FlashFileForCommand(), mbcs::IsLeadByteCp936) + "\\";
  const std::string part = programmer::EntryPart(entry, mbcs::IsLeadByteCp936);
  const struct {
    UINT title;
    UINT filter;
    const char* extension;
    std::string proposed;
  } asks[] = {{IDS_READ_TITLE_FLASH, IDS_FILTER_PROGRAM, "hex", folder + part + "-flash.hex"},
              {IDS_READ_TITLE_EEPROM, IDS_FILTER_EEPROM_SAVE, "eep", folder + part + "-eeprom.eep"}};
  std::string names[2];
  for (int i = 0; i < 2; ++i) {
    winfw::FileDialog dialog(Hwnd(), asks[i].extension, asks[i].proposed, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                             winfw::LoadResourceString(asks[i].filter));
    dialog.SetTitle(winfw::LoadResourceString(asks[i].title));
    if (dialog.DoModal(true) != IDOK) return std::nullopt;
    const std::optional<std::string> name = mbcs::ToCp936Exactly(dialog.PathName());
    if (!name) {
      winfw::AppMessageBoxWide(Hwnd(), NotInCodePageMessage({dialog.PathName()}));
      return std::nullopt;
    }
    names[i] = *name;
  }
  if (CompareStringOrdinal(mbcs::ToWide(names[0]).c_str(), -1, mbcs::ToWide(names[1]).c_str(), -1, TRUE) ==
      CSTR_EQUAL) {
    winfw::AppMessageBox(Hwnd(), winfw::LoadResourceString(IDS_READ_SAME_FILE), MB_OK | MB_ICONWARNING);
    return std::nullopt;
  }
  return std::make_pair(names[0], names[1]);
}

line::Orders CQuickWriteDlg::StartCheck(const line::Order& order) {
  using programmer::ChipCheck;
  WriteCommand run;
  switch (order.check) {
    case ChipCheck::ReadBack:
      // A slower clock's second try reads into new temporary files: the first try's went with its failure.
      if (!m_readBack.Prepared()) {
        const std::string refusal = m_readBack.Prepare(m_readBack.FlashTarget(), m_readBack.EepromTarget());
        if (!refusal.empty()) return NotStarted(refusal, 0);
      }
      run.command = programmer::ComposeOperationsCommand(
          order.entry,
          programmer::ReadBackOperations(m_readBack.FlashPassed(), m_readBack.EepromPassed(), mbcs::IsLeadByteCp936));
      break;
    case ChipCheck::Verify:
      run.names = {programmer::PassableFileName(order.request->flashFile, "program.hex"),
                   programmer::PassableFileName(order.request->eepromFile, "eeprom.hex")};
      for (const programmer::ToolFileName& name : run.names) run.notes += NameNote(name);
      run.command = programmer::ComposeOperationsCommand(
          order.entry, programmer::VerifyOperations(run.names[0].passed, run.names[1].passed, mbcs::IsLeadByteCp936));
      break;
    case ChipCheck::Erase:
      run.command = programmer::ComposeOperationsCommand(order.entry, programmer::EraseOperations());
      break;
    case ChipCheck::Identify:
    case ChipCheck::None:
      run.command = programmer::ComposePollCommand(order.entry);
      break;
  }
  if (const auto failed = m_copies.Make(run.names)) return NotStarted(*failed);
  // Only an erase changes the chip: only it holds off a logoff.
  line::Orders orders = m_host->Start(run.command, order.check == ChipCheck::Erase, 0, Now());
  m_display.ShowWriteStart(run.notes + run.command, std::nullopt);
  if (orders.empty()) ShowInputs(Inputs::None);
  return orders;
}

void CQuickWriteDlg::ShowCheckResult(const line::Order& order) {
  using programmer::ChipCheck;
  m_copies.Remove();
  CheckShown shown;
  shown.check = order.check;
  shown.entry = order.entry;
  shown.verdict = line::JudgeCheck(order.check, order.outcome, order.text,
                                   programmer::EntryPart(order.entry, mbcs::IsLeadByteCp936));
  if (order.check == ChipCheck::ReadBack) {
    if (shown.verdict.kind == line::CheckVerdict::Kind::Passed && !order.hungMs) {
      shown.flashSaved = m_readBack.FlashTarget();
      shown.eepromSaved = m_readBack.EepromTarget();
      shown.keepFailure = m_readBack.Keep();
    } else {
      m_readBack.Discard();
    }
  }
  m_display.ShowCheckResult(order.outcome, order.hungMs, shown);
  ShowInputs(Inputs::All);
}

std::string CQuickWriteDlg::SocketCommand(const line::Order& order, const line::Usbasp& usbasp) {
  std::string command;
  if (order.kind == line::Order::Kind::StartWrite) {
    const WriteCommand run = ComposeCommand(programmer::CommandForm::Run, *order.request,
                                            m_production->SerialImagePathFor(order.request->usbasp));
    // Made once: every line writes the same files, and a copy another line's
    // avrdude has open could not be made again. They go when the lines stop.
    if (!run.names.empty() && !m_socketCopies) {
      if (m_copies.Make(run.names)) return std::string();
      m_socketCopies = true;
    }
    command = run.command;
  } else {
    command = programmer::ComposePollCommand(order.entry);
  }
  return programmer::WithPortArgument(command, usbasp.port).value_or(std::string());
}

std::optional<LRESULT> CQuickWriteDlg::OnRunNews() {
  if (m_host) m_host->OnNews(Now());
  return 0;
}

// Names from a second start on this config.ini: taken as the command line's
// are, but only while the line is idle. Mid-run, while the next chip is
// awaited or a fix is asked, the user would see names the writes under way do
// not use; they are refused with a note, not a box that could pile up during
// production, and the other start tells its user.
std::optional<LRESULT> CQuickWriteDlg::OnCopyData(WPARAM, LPARAM data) {
  const auto names = SingleInstance::NamesHandedOver(*reinterpret_cast<const COPYDATASTRUCT*>(data));
  if (!names) return std::nullopt;
  if (!names->empty() && !m_line->Idle()) {
    m_display.Append(winfw::LoadResourceString(IDS_HANDOVER_NOT_TAKEN));
    return SingleInstance::RefusedBusy;
  }
  TakeGivenNames(*names);
  return SingleInstance::Taken;
}

// The window moved to a monitor of another scale. The dialog manager rescales
// the dialog first; the status line's own fonts and the title bar's icon
// follow once it is done.
std::optional<LRESULT> CQuickWriteDlg::OnDpiChanged(WPARAM dpi, LPARAM) {
  PostMessageW(Hwnd(), kDpiSettled, LOWORD(dpi), 0);
  return std::nullopt;
}

std::optional<LRESULT> CQuickWriteDlg::OnDpiSettled(WPARAM dpi, LPARAM) {
  m_display.DpiChanged(static_cast<int>(dpi));
  m_smallIcon.Show(Hwnd(), IDI_APP_ICON);
  return 0;
}

std::optional<LRESULT> CQuickWriteDlg::OnTimer(UINT id) {
  if (m_sockets->OnTimer(id)) return 0;
  return m_host->OnTimer(id, Now()) ? std::optional<LRESULT>(0) : std::nullopt;
}

void CQuickWriteDlg::Carry(line::Orders orders) {
  std::deque<line::Order> queue(std::make_move_iterator(orders.begin()), std::make_move_iterator(orders.end()));
  while (!queue.empty() && !m_ended) {
    const line::Order order = std::move(queue.front());
    queue.pop_front();
    for (line::Order& next : CarryOne(order)) queue.push_back(std::move(next));
  }
  if (!m_ended) m_host->Settle(Now());
}

line::Orders CQuickWriteDlg::CarryOne(const line::Order& order) {
  using Kind = line::Order::Kind;
  switch (order.kind) {
    case Kind::StartWrite:
    case Kind::StartPoll:
      return StartRun(order);
    case Kind::StartCheck:
      return StartCheck(order);
    case Kind::ShowCheckResult:
      ShowCheckResult(order);
      break;
    case Kind::StopRun:
      m_host->Stop();
      break;
    case Kind::ShowOutput:
      m_display.ShowWriteOutput(order.text, order.permille);
      break;
    case Kind::ShowResult:
      m_copies.Remove();
      m_display.ShowResult(order.outcome, order.memories, order.hungMs);
      ShowInputs(Inputs::All);
      break;
    case Kind::ShowStartFailure:
      // A read-back whose tool did not start leaves no temporary file either.
      m_readBack.Discard();
      m_display.ShowStartFailure(order.outcome.start);
      ShowInputs(Inputs::All);
      break;
    case Kind::ShowRefusal:
      winfw::AppMessageBox(Hwnd(), order.text, MB_OK | MB_ICONWARNING);
      break;
    case Kind::AskToStop: {
      const int answer = winfw::AppMessageBox(Hwnd(), winfw::LoadResourceString(IDS_ASK_STOP_AND_QUIT),
                                              MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
      return m_line->AnswerStop(answer == IDYES, Now());
    }
    case Kind::AskFix:
      return m_line->AnswerFix(AskAboutFix(Hwnd(), order.question, order.entry, order.check), Now());
    case Kind::AddMcuEntry:
      m_mcuList.AddAndPick(order.entry, m_strIniPath);
      if (order.check == programmer::ChipCheck::Identify) {
        m_display.Append(winfw::FormatResourceString(IDS_IDENTIFY_PICKED, order.entry) + "\r\n");
        m_display.ClearTaskbar();
        m_display.ShowStatusLine(
            {winfw::FormatResourceString(IDS_STATUS_IDENTIFIED, order.entry), winfw::StatusText::Tone::Good});
      }
      break;
    case Kind::ShowWatching:
      ShowInputs(order.on ? Inputs::StopOnly : Inputs::All);
      break;
    case Kind::ShowWatchStatus:
      m_display.ShowWatchStatus(order.shown, order.text, order.succeeded);
      break;
    case Kind::ReportPassedOver:
      m_display.ShowPassedOver(order.text, order.entry);
      break;
    case Kind::ReportGiveUp:
      m_display.ShowGiveUp(programmer::ComposePollCommand(order.entry), order.text, order.outcome, order.hungMs);
      break;
    case Kind::ShowIdleStatus:
      m_display.ShowIdleStatus();
      break;
    case Kind::SaveSettings:
      // The session ends without a close request: keep what was typed.
      UpdateData(true);
      SaveSettings();
      break;
    case Kind::EndProgram:
      EndProgram();
      break;
  }
  return {};
}

line::Orders CQuickWriteDlg::NotStarted(const programmer::CopyFailure& failed) {
  return NotStarted(winfw::FormatResourceStrings(IDS_TOOL_COPY_FAILED, {failed.given, numtext::Decimal(failed.error),
                                                                        winfw::SystemErrorText(failed.error)}),
                    failed.error);
}

// Never a run with an older copy of a file, or none: it does not start, and the message says why.
line::Orders CQuickWriteDlg::NotStarted(const std::string& message, unsigned long error) {
  winfw::AppMessageBox(Hwnd(), message, MB_OK | MB_ICONWARNING);
  programmer::RunOutcome notStarted;
  notStarted.start = {programmer::ToolProcess::Start::CopyFailed, error};
  return m_line->RunFinished(notStarted, "", Now());
}

line::Orders CQuickWriteDlg::StartRun(const line::Order& order) {
  const bool write = order.kind == line::Order::Kind::StartWrite;
  // The click's files, which production booked, not what the edits say by now.
  const WriteCommand run = write ? ComposeCommand(programmer::CommandForm::Run, *order.request)
                                 : WriteCommand{programmer::ComposePollCommand(order.entry), "", {}};
  if (const auto failed = write ? m_copies.Make(run.names) : std::nullopt) return NotStarted(*failed);
  line::Orders orders = m_host->Start(run.command, write, order.memories, Now());
  // Shown once the tool is on its way, not before: the output area takes a few
  // ms under Wine. Its news comes through the message loop, so after this; a
  // start that failed is shown below the command all the same.
  if (write) m_display.ShowWriteStart(run.notes + run.command, order.serial);
  if (write && !order.text.empty()) m_display.Append(order.text);
  if (write && orders.empty()) ShowInputs(Inputs::None);
  return orders;
}

void CQuickWriteDlg::ShowInputs(Inputs inputs) {
  static const int kInputs[] = {IDC_FLASH_FILE,    IDC_EEPROM_FILE, IDC_MCU_TYPE, IDC_BROWSE_FLASH,
                                IDC_BROWSE_EEPROM, IDC_WRITE_CHIP,  IDCANCEL};
  // The focus must not stay on a control about to be disabled: the keyboard
  // would be dead. The output area takes it, for scrolling and copying.
  if (inputs == Inputs::None) SendMessageW(Hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDC_OUTPUT)), TRUE);
  for (int id : kInputs) winfw::EnableHeld(Item(id), inputs == Inputs::All);
  DragAcceptFiles(Hwnd(), inputs == Inputs::All);
  if (inputs == Inputs::All && m_inputs != Inputs::All) {
    // A drop queued while the window took none all the same is thrown away, not applied now.
    MSG msg;
    while (PeekMessageW(&msg, Hwnd(), WM_DROPFILES, WM_DROPFILES, PM_REMOVE)) {
      DragFinish(reinterpret_cast<HDROP>(msg.wParam));
    }
  }
  m_inputs = inputs;
  HWND button = Item(IDC_WRITE_CHIP);
  const std::string label = inputs == Inputs::StopOnly ? winfw::LoadResourceString(IDS_AUTO_STOP) : m_strWriteLabel;
  if (winfw::WindowText(button) != label) winfw::SetWindowTextCp936(button, label);
  if (inputs == Inputs::None) return;
  EnableWindow(button, TRUE);
  SendMessageW(Hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(button), TRUE);
}

void CQuickWriteDlg::EndProgram() {
  m_host->EndAll();
  m_sockets->EndAll();
  // Once the tool is gone: a read it did not finish leaves no file behind.
  m_readBack.Discard();
  m_display.ClearTaskbar();
  SaveSettings();
  OfferToWriteWaitingLines(Hwnd(), *m_production);
  m_ended = true;
  winfw::Dialog::OnCancel();
}

void CQuickWriteDlg::OnBrowseFlash() { BrowseFor(m_strSrcFilename, m_strFlashFile, IDS_FILTER_PROGRAM); }

void CQuickWriteDlg::OnBrowseEeprom() { BrowseFor(m_strSrcEepromFilename, m_strEepromFile, IDS_FILTER_EEPROM); }

void CQuickWriteDlg::BrowseFor(std::string& rememberedPath, std::string& editMember, UINT filterId) {
  // Cancel, and a refused name, leave the edit as the user left it.
  const std::optional<std::string> picked = BrowseForName(Hwnd(), rememberedPath, filterId);
  if (!picked) return;
  rememberedPath = *picked;
  editMember = rememberedPath;
  UpdateData(false);
  UpdateCommandPreview();
}

std::optional<LRESULT> CQuickWriteDlg::OnDropFiles(HDROP drop) {
  // A drop queued while busy all the same is thrown away, not applied afterwards.
  const std::vector<std::wstring> names = Busy() ? std::vector<std::wstring>() : DroppedNames(drop);
  const programmer::DropSpot spot = DropSpotOf(drop, Hwnd());
  DragFinish(drop);
  if (names.empty()) return 0;
  const std::wstring refusal = TakeFileNames(names, spot);
  if (!refusal.empty()) winfw::AppMessageBoxWide(Hwnd(), refusal);
  return 0;
}

std::wstring CQuickWriteDlg::TakeFileNames(const std::vector<std::wstring>& names, programmer::DropSpot spot) {
  const TakenNames taken = TakeNames(names, spot);
  if (!taken.refusal.empty()) return taken.refusal;
  // A taken name is where the slot's next Browse starts, as a browsed one is.
  if (taken.program) m_strFlashFile = m_strSrcFilename = *taken.program;
  if (taken.eeprom) m_strEepromFile = m_strSrcEepromFilename = *taken.eeprom;
  UpdateData(false);
  UpdateCommandPreview();
  return std::wstring();
}

// Names from outside the window: its command line, or a second start. A
// refusal is shown once the window is up, and the other start has its answer.
void CQuickWriteDlg::TakeGivenNames(const std::vector<std::wstring>& names) {
  if (names.empty()) return;
  const std::wstring refusal = TakeFileNames(names, programmer::DropSpot::Elsewhere);
  if (!refusal.empty()) {
    m_strDeferredNotice = refusal;
    PostMessageW(Hwnd(), kShowDeferredNotice, 0, 0);
    return;
  }
  // A name that is not there still fills its edit, so the user sees what was asked for.
  const std::string missing = MissingFilesText(names);
  if (!missing.empty()) m_display.Append(missing);
}

std::optional<LRESULT> CQuickWriteDlg::OnCtlColorStatic(WPARAM dc, LPARAM control) {
  HBRUSH brush = m_display.OnCtlColor(reinterpret_cast<HDC>(dc), reinterpret_cast<HWND>(control));
  if (!brush) return std::nullopt;
  return reinterpret_cast<LRESULT>(brush);
}

std::optional<LRESULT> CQuickWriteDlg::OnQueryEndSession() {
  if (m_sockets->Active()) return m_sockets->QueryEndSession() ? TRUE : FALSE;
  return m_line->QueryEndSession() ? TRUE : FALSE;
}

std::optional<LRESULT> CQuickWriteDlg::OnEndSession(UINT ending) {
  if (m_sockets->Active()) {
    m_sockets->EndSession(ending != 0);
  } else {
    Carry(m_line->EndSession(ending != 0, Now()));
  }
  return 0;
}

std::optional<LRESULT> CQuickWriteDlg::OnShowDeferredNotice() {
  std::wstring notice;
  notice.swap(m_strDeferredNotice);
  if (!notice.empty()) winfw::AppMessageBoxWide(Hwnd(), notice);
  return 0;
}
