/*
 * Shows the production settings and the serial book's next number for editing, and turns the
 * controls back into settings on OK. Opening fills settings_ from the ini file, and the edited
 * result starts as a copy of it. OK goes in a fixed order: TakeControls validates, ConfirmStart
 * asks about a doubtful serial and records it through runs_, then Save writes the ini file, so a
 * refusal at either check leaves that file as it was. A separate function lets the operator retry
 * log lines that are still waiting.
 */
#include "app/production_dialog.h"

#include "app/production_line.h"

#include <utility>

#include "base/mbcs_text_win.h"
#include "base/number_text.h"
#include "line/production_runs.h"
#include "fuses/fuse_command.h"
#include "production/serial_number.h"
#include "resources/resource.h"
#include "settings/options.h"
#include "settings/settings_file.h"
#include "winfw/app.h"
#include "winfw/window.h"

namespace {

// A serial's bytes must all lie below 64 KB, the most EEPROM a file for avrdude addresses.
constexpr std::uint64_t kLastEepromAddress = 0xFFFF;

std::string FormatLabel(production::SerialFormat format) {
  using production::SerialEncoding;
  const std::string code = production::SerialFormatText(format), width = numtext::Decimal(format.width);
  // Decimal is handled first, so that a decimal format of width 1 does not get the one-byte label
  // below.
  if (format.encoding == SerialEncoding::Decimal) {
    return winfw::FormatResourceStrings(IDS_PROD_FORMAT_DECIMAL, {width, code});
  }
  // One byte has no order: both names give the same byte.
  if (format.width == 1) return winfw::FormatResourceString(IDS_PROD_FORMAT_ONE_BYTE, code);
  return winfw::FormatResourceStrings(
      format.encoding == SerialEncoding::LowByteFirst ? IDS_PROD_FORMAT_LOW_FIRST : IDS_PROD_FORMAT_HIGH_FIRST,
      {width, code});
}

// The order matters: labels are added in it, and TakeControls uses the picked index to look up
// formats_, so the combo box must keep insertion order. Indexes 0 to 3 are low byte first, 4 to 7
// high byte first, and 8 to 17 decimal with widths 1 to 10.
std::vector<production::SerialFormat> AllFormats() {
  using production::SerialEncoding;
  std::vector<production::SerialFormat> formats;
  for (SerialEncoding encoding : {SerialEncoding::LowByteFirst, SerialEncoding::HighByteFirst}) {
    for (unsigned width = 1; width <= 4; ++width) formats.push_back({encoding, width});
  }
  for (unsigned width = 1; width <= 10; ++width) formats.push_back({SerialEncoding::Decimal, width});
  return formats;
}

}  // namespace

// Only these two clicks act at once; the other check boxes are read when OK is pressed.
const winfw::EventMapEntry<CProductionDlg> CProductionDlg::kEventMap[] = {
    winfw::OnControl(BN_CLICKED, IDC_PROD_SERIAL_ENABLED, &CProductionDlg::OnSerialEnabled),
    winfw::OnControl(BN_CLICKED, IDC_PROD_RESET_COUNTS, &CProductionDlg::OnResetCounts),
};

// runs is held by reference and has to outlive the dialog.
CProductionDlg::CProductionDlg(std::string iniPath, line::ProductionRuns& runs)
    : winfw::Dialog(IDD_PRODUCTION_DIALOG), iniPath_(std::move(iniPath)), runs_(runs), formats_(AllFormats()) {}

bool CProductionDlg::OnEvent(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  return winfw::DispatchEvent(this, kEventMap, message, wParam, lParam, result);
}

// Covers the edit texts and the format list. The check boxes are not part of it: they are set in
// OnInitDialog and read directly from the window.
void CProductionDlg::DoDataExchange(winfw::DataExchange& exchange) {
  exchange.Control(IDC_PROD_SERIAL_FORMAT, formatList_);
  exchange.Text(IDC_PROD_SERIAL_ADDRESS, address_);
  exchange.Text(IDC_PROD_SERIAL_NEXT, next_);
  exchange.Text(IDC_PROD_SERIAL_STEP, step_);
  exchange.Text(IDC_PROD_LOCK_VALUE, lockValue_);
}

BOOL CProductionDlg::OnInitDialog() {
  // A key that cannot be read shows its default here; OK then writes a good value.
  const settings::SettingsSnapshot file(iniPath_);
  settings_ = production::ReadProductionSettings([&file](const char* key) {
                return file.Value(production::kSectionProduction, key, "");
              }).settings;
  address_ = production::SerialAddressText(settings_.serialAddress);
  // The serial the next chip gets, as the journal and config.ini give it
  // together; nothing when neither can tell, never a 0 in its place.
  const line::BookView book = runs_.Book();
  next_ = book.next ? numtext::Decimal(*book.next) : std::string();
  // A SerialNext that cannot be read is written on OK, with what is shown in its place.
  shownNext_ = book.nextUnreadable ? std::string() : next_;
  step_ = numtext::Decimal(settings_.serial.step);
  lockValue_ = settings_.lockValueText;
  // The edit texts must be in their members before this base call, and formatList_ is used only
  // after it, because the exchange ties both to their controls.
  winfw::Dialog::OnInitDialog();

  for (const production::SerialFormat& format : formats_) formatList_.AddString(FormatLabel(format));
  // Turns the saved format into its list index; decimal of width 6, for example, is found at 13.
  // Without a match nothing is selected, and TakeControls then keeps the saved format.
  for (std::size_t i = 0; i < formats_.size(); ++i) {
    if (formats_[i] == settings_.serialFormat) {
      SendMessageW(formatList_.Hwnd(), CB_SETCURSEL, i, 0);
      break;
    }
  }
  CheckDlgButton(Hwnd(), IDC_PROD_ENABLED, settings_.enabled ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(Hwnd(), IDC_PROD_SOUND, settings_.sound ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(Hwnd(), IDC_PROD_AUTO, settings_.autoNext ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(Hwnd(), IDC_PROD_SERIAL_ENABLED, settings_.serialEnabled ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(Hwnd(), IDC_PROD_WRITE_FUSES, settings_.writeFuses ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(Hwnd(), IDC_PROD_LOCK_AFTER, settings_.lockAfter ? BST_CHECKED : BST_UNCHECKED);
  winfw::SetDlgItemTextCp936(
      Hwnd(), IDC_PROD_FUSES,
      settings_.fusesText.empty() ? winfw::LoadResourceString(IDS_PROD_FUSES_NONE) : settings_.fusesText);
  asksFixes_ =
      settings::AsksFixes(settings::ReadValue(iniPath_, settings::kSectionOptions, settings::kKeyAskFixes, ""));
  CheckDlgButton(Hwnd(), IDC_PROD_ASK_FIXES, asksFixes_ ? BST_CHECKED : BST_UNCHECKED);
  // Comes after the check boxes are set, since it reads the serial box's state from the control.
  EnableSerialControls();
  ShowCounts();
  return TRUE;
}

void CProductionDlg::OnSerialEnabled() { EnableSerialControls(); }

// Serves both the opening and each click. Disabling an edit leaves its text in place, so
// TakeControls still reads these four controls while serials are off.
void CProductionDlg::EnableSerialControls() {
  const BOOL on = IsDlgButtonChecked(Hwnd(), IDC_PROD_SERIAL_ENABLED) == BST_CHECKED;
  for (int id : {IDC_PROD_SERIAL_ADDRESS, IDC_PROD_SERIAL_FORMAT, IDC_PROD_SERIAL_NEXT, IDC_PROD_SERIAL_STEP}) {
    EnableWindow(Item(id), on);
  }
}

void CProductionDlg::ShowCounts() {
  // settings_ keeps the counts read at opening even after a reset is confirmed; the flag alone
  // makes them show as zero.
  const std::uint64_t succeeded = resetCounts_ ? 0 : settings_.succeeded, failed = resetCounts_ ? 0 : settings_.failed;
  winfw::SetDlgItemTextCp936(
      Hwnd(), IDC_PROD_COUNTS,
      winfw::FormatResourceStrings(IDS_PROD_COUNTS, {numtext::Decimal(succeeded), numtext::Decimal(failed)}));
}

void CProductionDlg::OnResetCounts() {
  const std::string counts = winfw::FormatResourceStrings(
      IDS_PROD_COUNTS, {numtext::Decimal(settings_.succeeded), numtext::Decimal(settings_.failed)});
  // No is the default button, so pressing Enter by habit does not reset the counts.
  if (winfw::AppMessageBox(Hwnd(), winfw::FormatResourceString(IDS_PROD_ASK_RESET, counts),
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
    return;
  }
  // Nothing is written yet: Save stores the zeros on OK, and Cancel drops the reset.
  resetCounts_ = true;
  ShowCounts();
}

// An empty message skips the box and only moves the focus, for a caller whose question has already
// been answered.
void CProductionDlg::Refuse(int editId, const std::string& message) {
  if (!message.empty()) winfw::AppMessageBox(Hwnd(), message, MB_OK | MB_ICONWARNING);
  // TRUE says that wParam is a window handle. Going through the dialog manager, unlike a plain
  // SetFocus, also keeps the default button's state right.
  SendMessageW(Hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(editId)), TRUE);
  // From 0 to -1 selects the whole text, so typing replaces the refused value.
  SendDlgItemMessageW(Hwnd(), editId, EM_SETSEL, 0, -1);
}

// Stops at the first value it cannot use and leaves settings partly filled, so a caller may use
// them only after true. The limits that depend on the serial format are checked last, once the
// picked format is known.
bool CProductionDlg::TakeControls(production::ProductionSettings& settings) {
  UpdateData(true);
  // Starting from the opening values carries along what no control edits, such as the fuses.
  settings = settings_;
  settings.enabled = IsDlgButtonChecked(Hwnd(), IDC_PROD_ENABLED) == BST_CHECKED;
  settings.sound = IsDlgButtonChecked(Hwnd(), IDC_PROD_SOUND) == BST_CHECKED;
  settings.autoNext = IsDlgButtonChecked(Hwnd(), IDC_PROD_AUTO) == BST_CHECKED;
  settings.serialEnabled = IsDlgButtonChecked(Hwnd(), IDC_PROD_SERIAL_ENABLED) == BST_CHECKED;

  // Strips spaces and tabs from both ends; blank text gives an empty string. For " 12 " first is 1
  // and the last match is 2, so two characters are taken: "12".
  const auto trimmed = [](const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
  };
  // The address and the step must be readable even with serials off, because both are dereferenced
  // and stored below. Only the next serial has an exception.
  const auto address = numtext::ParseHexOrDecimal(trimmed(address_), kLastEepromAddress);
  if (!address) {
    Refuse(IDC_PROD_SERIAL_ADDRESS, winfw::LoadResourceString(IDS_PROD_BAD_ADDRESS));
    return false;
  }
  const auto next = numtext::ParseDecimal(trimmed(next_), production::kMaxSerial);
  // An unknown next serial may stay empty while serials are off.
  if (!next && !(next_.empty() && !settings.serialEnabled)) {
    Refuse(IDC_PROD_SERIAL_NEXT, winfw::LoadResourceString(IDS_PROD_BAD_NEXT));
    return false;
  }
  const auto step = numtext::ParseDecimal(trimmed(step_), production::kMaxSerial);
  // A step of 0 would never move on to a new serial.
  if (!step || *step == 0) {
    Refuse(IDC_PROD_SERIAL_STEP, winfw::LoadResourceString(IDS_PROD_BAD_STEP));
    return false;
  }
  settings.writeFuses = IsDlgButtonChecked(Hwnd(), IDC_PROD_WRITE_FUSES) == BST_CHECKED;
  settings.lockAfter = IsDlgButtonChecked(Hwnd(), IDC_PROD_LOCK_AFTER) == BST_CHECKED;
  // The dialog shows the fuses but has no way to edit them, so writing them is refused when the
  // settings hold none.
  if (settings.writeFuses && settings.fuses.empty()) {
    Refuse(IDC_PROD_WRITE_FUSES, winfw::LoadResourceString(IDS_PROD_FUSES_NONE));
    return false;
  }
  // Kept as typed while no lock is set, as the serial numbers wait while serials are off.
  settings.lockValueText = trimmed(lockValue_);
  // With the lock off, an unreadable value is no error: its text is kept, and lockValue stays the
  // byte read at opening.
  const auto lock = fuses::ParseByte(settings.lockValueText);
  if (lock) settings.lockValue = *lock;
  if (settings.lockAfter && !lock) {
    Refuse(IDC_PROD_LOCK_VALUE, winfw::FormatResourceString(IDS_PROD_BAD_LOCK, settings.lockValueText));
    return false;
  }
  const LRESULT picked = SendMessageW(formatList_.Hwnd(), CB_GETCURSEL, 0, 0);
  // With nothing selected the index is CB_ERR, which is negative, and the format read at opening
  // stays.
  if (picked >= 0 && static_cast<std::size_t>(picked) < formats_.size()) settings.serialFormat = formats_[picked];
  settings.serialAddress = static_cast<std::uint32_t>(*address);
  // The 0 is reached only when serials are off and the edit is empty.
  settings.serial.next = next.value_or(0);
  settings.serial.step = *step;

  // What a run would refuse, said now; with serials off the numbers only wait.
  if (settings.serialEnabled) {
    // Dereferencing next is valid here: with serials on, a missing value was refused above.
    if (*next > production::MaxSerialOf(settings.serialFormat)) {
      Refuse(IDC_PROD_SERIAL_NEXT,
             winfw::FormatResourceStrings(
                 IDS_PROD_NEXT_TOO_LARGE,
                 {numtext::Decimal(*next), numtext::Decimal(production::MaxSerialOf(settings.serialFormat))}));
      return false;
    }
    // The last byte lies at address + width - 1, so the sum may reach 0x10000. Width 4 at 0xFFFC
    // gives exactly that and passes; at 0xFFFD it gives 0x10001 and is refused.
    if (*address + settings.serialFormat.width > kLastEepromAddress + 1) {
      Refuse(IDC_PROD_SERIAL_ADDRESS,
             winfw::FormatResourceStrings(IDS_PROD_SERIAL_PAST_EEPROM,
                                          {production::SerialAddressText(settings.serialAddress),
                                           numtext::Decimal(settings.serialFormat.width)}));
      return false;
    }
  }
  return true;
}

// Relies on TakeControls having run, since next_ must hold the edit's current text for the
// comparison with shownNext_.
void CProductionDlg::Save(const production::ProductionSettings& settings) const {
  std::vector<production::SettingValue> values;
  for (const production::SettingValue& value : production::ProductionSettingValues(settings)) {
    // The mark and the counts belong to the runs; the counts go only when reset.
    const std::string key = value.key;
    if (key == production::kKeySerialInFlight || key == production::kKeySucceeded || key == production::kKeyFailed) {
      continue;
    }
    // An untouched next serial is not written: the journal keeps the book.
    if (key == production::kKeySerialNext && next_ == shownNext_) continue;
    values.push_back(value);
  }
  // The loop has dropped the count keys, so the zeros added here are their only values in the
  // list.
  if (resetCounts_) {
    for (const production::SettingValue& value : production::CountValues(0, 0)) values.push_back(value);
  }
  settings::WriteValues(iniPath_, production::kSectionProduction, values);
  // Written only when changed: an untouched box leaves a hand-written value as it is.
  const bool asksFixes = IsDlgButtonChecked(Hwnd(), IDC_PROD_ASK_FIXES) == BST_CHECKED;
  if (asksFixes != asksFixes_) {
    settings::WriteValue(iniPath_, settings::kSectionOptions, settings::kKeyAskFixes,
                         asksFixes ? settings::kAskFixesOn : settings::kAskFixesOff);
  }
}

bool CProductionDlg::ConfirmStart(std::uint64_t next) {
  const line::BookView book = runs_.Book();
  // Equal counts as lower, because that serial is already used: with 120 the highest used, 120
  // asks and 121 does not.
  const bool lower = book.highestUsed && next <= *book.highestUsed;
  if (!lower && !book.otherBench) return true;
  std::string ranges;
  // Bench names are kept as UTF-8, while the message texts are in code page 936, hence the
  // conversion.
  for (const production::UsedRange& range : book.ranges) {
    ranges +=
        winfw::FormatResourceStrings(IDS_PROD_USED_RANGE, {numtext::Decimal(range.first), numtext::Decimal(range.last),
                                                           mbcs::ToCp936(mbcs::FromUtf8(range.bench.computer)),
                                                           mbcs::ToCp936(mbcs::FromUtf8(range.bench.folder))});
  }
  if (ranges.empty()) ranges = winfw::LoadResourceString(IDS_PROD_NO_RANGE_USED);
  // The bench question goes first when both cases apply. The other one may dereference
  // highestUsed, because without another bench only a lower serial gets this far.
  const std::string question =
      book.otherBench
          ? winfw::FormatResourceStrings(IDS_PROD_ASK_BENCH_START, {ranges, numtext::Decimal(next)})
          : winfw::FormatResourceStrings(IDS_PROD_ASK_LOWER_START,
                                         {numtext::Decimal(next), numtext::Decimal(*book.highestUsed), ranges});
  if (winfw::AppMessageBox(Hwnd(), question, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) return false;
  // The confirmed start has to be recorded before the settings are saved; if it cannot be, that
  // counts as not confirmed and the dialog stays open.
  if (!runs_.SetStart(next)) {
    winfw::AppMessageBox(Hwnd(), winfw::LoadResourceString(IDS_PROD_MARK_NOT_KEPT), MB_OK | MB_ICONWARNING);
    return false;
  }
  return true;
}

void CProductionDlg::OnOK() {
  production::ProductionSettings settings;
  if (!TakeControls(settings)) return;
  // A lower next serial, or the first on a copied folder's bench, is the operator's to confirm.
  const bool nextChanged = next_ != shownNext_;
  // ConfirmStart can record a new start, so it is called only with serials on, and only for an
  // edited number or another bench. With serials off, next may be the 0 put in for an empty edit.
  if (settings.serialEnabled && (nextChanged || runs_.Book().otherBench) && !ConfirmStart(settings.serial.next)) {
    // ConfirmStart has already shown its own box, so this only returns the operator to the number.
    Refuse(IDC_PROD_SERIAL_NEXT, std::string());
    return;
  }
  Save(settings);
  EndDialog(IDOK);
}

// The count is read again on every pass: if 5 lines wait and a retry writes 3, the next box says
// 2, and once none wait the loop ends without asking. Cancel leaves the rest pending.
void OfferToWriteWaitingLines(HWND owner, ProductionLine& production) {
  while (production.PendingLogLines() > 0 &&
         winfw::AppMessageBox(
             owner,
             winfw::FormatResourceString(IDS_PROD_LOG_WAITING_AT_CLOSE, numtext::Decimal(production.PendingLogLines())),
             MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY) {
    production.FlushPendingLog();
  }
}
