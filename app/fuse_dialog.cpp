/*
 * Lets the user read, edit and write the fuse and lock bytes of an AVR by running avrdude in the
 * background. The hex edits hold the state shown: a tick in the list or a pick in the combo only
 * rewrites a hex edit, whose change notice then redraws list and combo, while syncing_ keeps those
 * redraws from echoing. Reads and writes share Start, OnRunNews and Finished, and writing_ tells
 * them apart. A write is planned against the last good read in session_, so a failed run makes the
 * session forget it.
 */
#include "app/fuse_dialog.h"

#include <commctrl.h>

#include <chrono>
#include <utility>

#include "app/avrdude_conf_beside.h"
#include "app/production_line.h"
#include "app/run_texts.h"
#include "app/write_command.h"
#include "base/mbcs_text_win.h"
#include "base/module_path.h"
#include "base/number_text.h"
#include "fuses/fuse_choices.h"
#include "programmer/command.h"
#include "production/production_settings.h"
#include "programmer/fix_offer.h"
#include "resources/resource.h"
#include "settings/settings_file.h"
#include "winfw/app.h"
#include "winfw/awake_time.h"
#include "winfw/window.h"

namespace {

// The message the background run is given for its news; OnRunNews answers it on the window's own
// thread.
constexpr UINT kRunNews = WM_APP + 40;
constexpr UINT_PTR kSilenceTimer = 1;
// As long as a write may stay silent before it is taken for hung.
constexpr DWORD kSilenceLimitMs = 60000;
// The lock byte is the last row, so loops over the rows include it. The id arrays below and the
// flags in OnHexChanged have four slots, which limits this to 3.
constexpr int kLockRow = fuses::kLockByte;
// A list row's lParam: from here on a configuration item's index; below it a byte's bit (row * 8 + bit).
constexpr LPARAM kItemParam = 1000;
// A risky step's question: No is the default answer.
constexpr UINT kAskWarning = MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2;
const int kNameIds[] = {IDC_FUSE_NAME0, IDC_FUSE_NAME1, IDC_FUSE_NAME2, IDC_FUSE_NAME3};
const int kHexIds[] = {IDC_FUSE_HEX0, IDC_FUSE_HEX1, IDC_FUSE_HEX2, IDC_FUSE_HEX3};
const int kDefaultIds[] = {IDC_FUSE_DEFAULT0, IDC_FUSE_DEFAULT1, IDC_FUSE_DEFAULT2, IDC_FUSE_DEFAULT3};

std::string LoadText(unsigned id) { return winfw::LoadResourceString(id); }

std::string Joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& name : names) all += (all.empty() ? "" : ", ") + name;
  return all;
}

std::string Seconds(const programmer::RunOutcome& outcome) {
  return numtext::Seconds(std::chrono::duration_cast<std::chrono::milliseconds>(outcome.took).count());
}

// The typed confirmation of a write that ends ISP programming for good.
class CFuseConfirmDlg : public winfw::Dialog {
 public:
  explicit CFuseConfirmDlg(std::string text) : winfw::Dialog(IDD_FUSE_CONFIRM), text_(std::move(text)) {}
  const std::string& Typed() const { return typed_; }

 protected:
  BOOL OnInitDialog() override {
    winfw::Dialog::OnInitDialog();
    winfw::SetDlgItemTextCp936(Hwnd(), IDC_FUSE_CONFIRM_TEXT, text_);
    // The focus goes straight to the name field, which is why FALSE is returned below.
    SendMessageW(Hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDC_FUSE_CONFIRM_NAME)), TRUE);
    return FALSE;
  }
  void OnOK() override {
    // Copied out before the dialog ends, because the edit is destroyed with its window and the
    // caller reads Typed() after DoModal.
    typed_ = winfw::WindowText(Item(IDC_FUSE_CONFIRM_NAME));
    EndDialog(IDOK);
  }

 private:
  std::string text_;
  std::string typed_;
};

}  // namespace

// EN_CHANGE of a single-line edit comes for text set by the program as well as for typing.
// OnNotify and OnChoice rely on this: they set a hex edit and leave the redraw to OnHexChanged.
const winfw::EventMapEntry<CFuseDlg> CFuseDlg::kEventMap[] = {
    winfw::OnControl(BN_CLICKED, IDC_FUSE_READ, &CFuseDlg::OnRead),
    winfw::OnControl(BN_CLICKED, IDC_FUSE_WRITE, &CFuseDlg::OnWrite),
    winfw::OnControl(BN_CLICKED, IDC_FUSE_DEFAULTS, &CFuseDlg::OnDefaults),
    winfw::OnControl(BN_CLICKED, IDC_FUSE_FOR_PRODUCTION, &CFuseDlg::OnForProduction),
    winfw::OnControl(EN_CHANGE, IDC_FUSE_HEX0, &CFuseDlg::OnHexChanged),
    winfw::OnControl(EN_CHANGE, IDC_FUSE_HEX1, &CFuseDlg::OnHexChanged),
    winfw::OnControl(EN_CHANGE, IDC_FUSE_HEX2, &CFuseDlg::OnHexChanged),
    winfw::OnControl(EN_CHANGE, IDC_FUSE_HEX3, &CFuseDlg::OnHexChanged),
    winfw::OnControl(CBN_SELCHANGE, IDC_FUSE_CHOICE, &CFuseDlg::OnChoice),
    winfw::OnMessage(WM_NOTIFY, &CFuseDlg::OnNotify),
    winfw::OnMessage(kRunNews, &CFuseDlg::OnRunNews),
    winfw::OnMessage(WM_TIMER, &CFuseDlg::OnTimer),
    winfw::OnMessage(WM_CTLCOLORSTATIC, &CFuseDlg::OnCtlColorStatic),
};

// session_ is built from the member mcuEntry_, since the parameter has been moved from by then.
// The class must therefore declare mcuEntry_ ahead of session_.
CFuseDlg::CFuseDlg(std::string mcuEntry, std::string flashFile, std::string iniPath,
                   const std::vector<std::string>& confMemories)
    : winfw::Dialog(IDD_FUSE_DIALOG),
      mcuEntry_(std::move(mcuEntry)),
      flashName_(programmer::PassableFileName(flashFile, "program.hex")),
      iniPath_(std::move(iniPath)),
      session_(programmer::EntryPart(mcuEntry_, mbcs::IsLeadByteCp936), confMemories) {}

// The lock is the last memory however many fuses come before it. With lfuse, hfuse and lock, row 1
// is hfuse and the lock row is lock, though row 2 does not exist. Ask only for rows that RowShown
// accepts: another index would run past the fuses.
std::string CFuseDlg::RowName(int row) const {
  const std::vector<std::string> memories = session_.Memories();
  if (memories.empty()) return {};
  return row == kLockRow ? memories.back() : memories[static_cast<std::size_t>(row)];
}

// Rows may have a gap: a part with one fuse shows row 0 and the lock row, with nothing between
// them. That is why the loops test each row and do not stop at the first hidden one.
bool CFuseDlg::RowShown(int row) const {
  return session_.Readable() && (row == kLockRow || row < session_.FuseCount());
}

bool CFuseDlg::OnEvent(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  return winfw::DispatchEvent(this, kEventMap, message, wParam, lParam, result);
}

BOOL CFuseDlg::OnInitDialog() {
  winfw::Dialog::OnInitDialog();
  display_.Attach(Hwnd(), IDC_FUSE_OUTPUT, IDC_FUSE_STATUS, nullptr);
  const std::string part = programmer::EntryPart(mcuEntry_, mbcs::IsLeadByteCp936);
  const fuses::FusePart* table = session_.Part();
  winfw::SetDlgItemTextCp936(Hwnd(), IDC_FUSE_PART,
                             table ? winfw::FormatResourceStrings(IDS_FUSE_PART, {part, fuses::PartDevice(*table)})
                             : session_.Readable() ? winfw::FormatResourceString(IDS_FUSE_PART_BYTES, part)
                                                   : winfw::FormatResourceString(IDS_FUSE_PART_UNKNOWN, part));
  for (int row = 0; row <= kLockRow; ++row) {
    const bool shown = RowShown(row);
    for (int id : {kNameIds[row], kHexIds[row]}) ShowWindow(Item(id), shown ? SW_SHOW : SW_HIDE);
    // No factory value is known of a part the table lacks.
    ShowWindow(Item(kDefaultIds[row]), shown && table ? SW_SHOW : SW_HIDE);
    // A hidden row has no memory behind it, so it must not reach RowName.
    if (!shown) continue;
    winfw::SetDlgItemTextCp936(Hwnd(), kNameIds[row], RowName(row));
    if (!table) continue;
    const std::uint8_t factory = fuses::FactoryValue(*table, row);
    winfw::SetDlgItemTextCp936(Hwnd(), kDefaultIds[row],
                               winfw::FormatResourceString(IDS_FUSE_DEFAULT, fuses::ByteText(factory)));
  }
  FillBits();
  // Comes after FillBits, because it also fills the combo from the list, and before the focus is
  // set, because a disabled button cannot take it.
  EnableInputs(true);
  SendMessageW(Hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(session_.Readable() ? IDC_FUSE_READ : IDCANCEL)),
               TRUE);
  return FALSE;
}

// Builds the columns and the fixed rows. What a row stands for is kept in its lParam, so later
// code never has to work it out from the row's position or text.
void CFuseDlg::FillBits() {
  HWND list = Item(IDC_FUSE_BITS);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  const std::string headers = winfw::LoadResourceString(IDS_FUSE_COLUMNS);
  const int widths[] = {50, 80, 250, 250};
  std::size_t from = 0;
  for (int column = 0; column < 4; ++column) {
    // One resource string holds the titles, split at each bar. If it has too few, `from` stays at
    // the end of the string and the remaining titles are empty.
    const std::size_t bar = headers.find('|', from);
    std::string title = headers.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
    from = bar == std::string::npos ? headers.size() : bar + 1;
    std::wstring wideTitle = mbcs::ToWide(title);
    LVCOLUMNW lvc = {};
    lvc.mask = LVCF_TEXT | LVCF_WIDTH;
    lvc.pszText = wideTitle.data();
    // The widths are for 96 DPI; the dialog's own units scale them with the font.
    RECT units = {0, 0, widths[column] * 4 / 6, 0};
    // The factor 4 / 6 turns pixels into horizontal dialog units: 250 becomes 166, which
    // MapDialogRect converts to pixels for the font in use.
    MapDialogRect(Hwnd(), &units);
    lvc.cx = units.right;
    SendMessageW(list, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&lvc));
  }
  const fuses::FusePart* table = session_.Part();
  // Inserting rows sends item-changed notices too, and OnNotify must not take those for ticks by
  // the user.
  syncing_ = true;
  int item = 0;
  const auto insert = [&](LPARAM param, const std::string& first) {
    std::wstring wide = mbcs::ToWide(first);
    LVITEMW lvi = {};
    lvi.mask = LVIF_TEXT | LVIF_PARAM;
    lvi.iItem = item++;
    lvi.pszText = wide.data();
    lvi.lParam = param;
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&lvi));
  };
  if (table) {
    // One row per configuration item: the rest of each row follows the bytes shown (OnHexChanged).
    for (int index = 0; index < fuses::ItemCount(*table); ++index)
      insert(kItemParam + index, RowName(fuses::ItemAt(*table, index).byte));
  } else {
    // Without the table every bit is listed, nameless: the user still sees and sets the byte bit by bit.
    for (int row = 0; row <= kLockRow; ++row) {
      if (!RowShown(row)) continue;
      // Row 1, bit 5 is stored as 13; dividing by 8 gives back row 1 and the remainder gives bit
      // 5. These values must stay below kItemParam.
      for (int bit = 7; bit >= 0; --bit) insert(row * 8 + bit, RowName(row) + " " + numtext::Decimal(bit));
    }
  }
  syncing_ = false;
}

// Sets the hex edits with syncing_ on and then redraws once. Otherwise each edit's change notice
// would redraw the list from a mix of old and new bytes.
void CFuseDlg::ShowBytes(const fuses::ChipBytes& bytes) {
  syncing_ = true;
  for (int row = 0; row <= kLockRow; ++row) {
    if (!RowShown(row)) continue;
    const std::uint8_t value = row == kLockRow ? bytes.lock : bytes.fuse[row];
    winfw::SetDlgItemTextCp936(Hwnd(), kHexIds[row], fuses::ByteText(value));
  }
  syncing_ = false;
  OnHexChanged();
}

// Empty when the text is not a byte, which is normal while the user is still typing, so callers
// must handle it.
std::optional<std::uint8_t> CFuseDlg::HexShown(int row) {
  return fuses::ParseByte(winfw::WindowText(Item(kHexIds[row])));
}

void CFuseDlg::ClearBytes() {
  syncing_ = true;
  for (int row = 0; row <= kLockRow; ++row) {
    if (RowShown(row)) winfw::SetDlgItemTextCp936(Hwnd(), kHexIds[row], "");
  }
  syncing_ = false;
  OnHexChanged();
}

// Redraws the list and then the combo from the hex edits. It runs after each edit, tick or pick,
// and returns at once while syncing_ is set, because ShowBytes and ClearBytes call it themselves
// when they are done.
void CFuseDlg::OnHexChanged() {
  if (syncing_) return;
  HWND list = Item(IDC_FUSE_BITS);
  const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  const fuses::FusePart* table = session_.Part();
  std::vector<fuses::ChoiceRow> rows;
  bool valid[4] = {};
  if (table) {
    fuses::ShownBytes shown;
    for (int row = 0; row <= kLockRow; ++row) {
      const auto value = RowShown(row) ? HexShown(row) : std::nullopt;
      // A hidden or unparsable row leaves its byte in `shown` at the default. `valid` records
      // this, so that neither a value nor a tick is shown for it.
      valid[row] = value.has_value();
      if (value) shown.byte[row] = *value;
    }
    rows = fuses::ChoiceRows(*table, shown, LoadText);
  }
  // Setting the item states below sends the same notices as a click would. Without the flag they
  // would write back into the edits that are being read here.
  syncing_ = true;
  for (int item = 0; item < count; ++item) {
    LVITEMW lvi = {};
    lvi.mask = LVIF_PARAM;
    lvi.iItem = item;
    SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&lvi));
    int image = 0;  // no box: a choice among named values, or a byte with no value
    if (lvi.lParam >= kItemParam) {
      const fuses::ChoiceRow& row = rows[static_cast<std::size_t>(lvi.lParam - kItemParam)];
      // State image 2 is a ticked box, 1 an empty one and 0 no box at all.
      if (row.tick && valid[row.byte]) image = row.ticked ? 2 : 1;
      const int meaning = static_cast<int>(fuses::MeaningOf(row.name));
      // Zero means that the item has no explanation of its own and its general text is shown.
      // Otherwise meaning 1 takes the first string, 2 the next, so the enum and the string ids
      // must keep the same order without gaps.
      const std::string texts[3] = {
          row.name, valid[row.byte] ? row.valueText : std::string(),
          meaning ? winfw::LoadResourceString(IDS_FUSE_MEANING_FIRST + meaning - 1) : row.itemText};
      // Column 0 was set when the row was inserted, so column 1 takes texts[0].
      for (int column = 1; column < 4; ++column) {
        std::wstring wide = mbcs::ToWide(texts[column - 1]);
        LVITEMW sub = {};
        sub.iSubItem = column;
        sub.pszText = wide.data();
        SendMessageW(list, LVM_SETITEMTEXTW, item, reinterpret_cast<LPARAM>(&sub));
      }
    } else if (const auto value = HexShown(static_cast<int>(lvi.lParam / 8))) {
      // Checked is programmed, which is a 0 bit.
      image = (*value & (1u << (lvi.lParam % 8))) == 0 ? 2 : 1;
    }
    // Only the state image is in the mask, so the row keeps its selection and focus through the
    // redraw.
    LVITEMW state = {};
    state.stateMask = LVIS_STATEIMAGEMASK;
    state.state = INDEXTOSTATEIMAGEMASK(image);
    SendMessageW(list, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&state));
  }
  syncing_ = false;
  // Follows the loop because the combo marks the option that matches the bytes now in the edits.
  FillChoice();
}

// The index of the selected configuration item, or -1 when nothing is selected or the row is a
// single nameless bit.
int CFuseDlg::SelectedItem() {
  HWND list = Item(IDC_FUSE_BITS);
  // Starting from -1 makes the search include the first row.
  const int selected = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  if (selected < 0) return -1;
  LVITEMW lvi = {};
  lvi.mask = LVIF_PARAM;
  lvi.iItem = selected;
  SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&lvi));
  return lvi.lParam >= kItemParam ? static_cast<int>(lvi.lParam - kItemParam) : -1;
}

void CFuseDlg::FillChoice() {
  HWND combo = Item(IDC_FUSE_CHOICE);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  const fuses::FusePart* table = session_.Part();
  const int item = SelectedItem();
  const bool choice = table && item >= 0 && !fuses::ItemAt(*table, item).SingleBit();
  // The write button's state serves as the sign that inputs are allowed. EnableInputs must
  // therefore set that button before it calls this method, or the combo would follow the previous
  // state.
  EnableWindow(combo, choice && IsWindowEnabled(Item(IDC_FUSE_WRITE)));
  if (!choice) return;
  const fuses::FuseItem found = fuses::ItemAt(*table, item);
  const auto byte = HexShown(found.byte);
  for (const fuses::ChoiceOption& option : fuses::ChoiceOptions(*table, item, LoadText)) {
    const std::wstring wide = mbcs::ToWide(option.text);
    // The position is taken from the reply, not counted, so value and text stay together even if
    // the combo sorts its entries.
    const auto at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    SendMessageW(combo, CB_SETITEMDATA, at, option.value);
    // Nothing is selected when the hex edit is invalid or its value matches no option.
    // CB_SETCURSEL sends no CBN_SELCHANGE, so this does not call OnChoice.
    if (byte && found.ValueIn(*byte) == option.value) SendMessageW(combo, CB_SETCURSEL, at, 0);
  }
}

// Puts the picked value into its byte and writes that byte back to the hex edit, whose change
// notice then redraws the list and refills the combo.
void CFuseDlg::OnChoice() {
  const fuses::FusePart* table = session_.Part();
  const int item = SelectedItem();
  HWND combo = Item(IDC_FUSE_CHOICE);
  const auto at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (!table || item < 0 || at == CB_ERR) return;
  const fuses::FuseItem found = fuses::ItemAt(*table, item);
  const auto byte = HexShown(found.byte);
  if (!byte) return;
  // Only the item's own byte is filled in, and only that byte is used afterwards; the others keep
  // their defaults and do not reach an edit.
  fuses::ShownBytes shown;
  shown.byte[found.byte] = *byte;
  const int value = static_cast<int>(SendMessageW(combo, CB_GETITEMDATA, at, 0));
  shown = fuses::WithChoice(*table, shown, item, value);
  winfw::SetDlgItemTextCp936(Hwnd(), kHexIds[found.byte], fuses::ByteText(shown.byte[found.byte]));
}

// Handles two kinds of change in the bit list: a new selection refills the combo, and a changed
// tick box flips the bit in the hex edit.
std::optional<LRESULT> CFuseDlg::OnNotify(WPARAM, LPARAM header) {
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
  // Only the header may be read until the code is known, since other notifications come with other
  // structures.
  if (syncing_ || change->hdr.idFrom != IDC_FUSE_BITS || change->hdr.code != LVN_ITEMCHANGED) return std::nullopt;
  // The exclusive or catches a row that loses its selection as well as one that gains it, so the
  // combo is also cleared when nothing is left selected.
  if ((change->uChanged & LVIF_STATE) && ((change->uNewState ^ change->uOldState) & LVIS_SELECTED)) FillChoice();
  const UINT image = change->uNewState & LVIS_STATEIMAGEMASK;
  // Goes on only when the state image really changed and a box remains. Selection and focus
  // changes arrive through the same notice and must not touch a byte.
  if (!(change->uChanged & LVIF_STATE) || image == (change->uOldState & LVIS_STATEIMAGEMASK) || !image) {
    return std::nullopt;
  }
  LVITEMW lvi = {};
  lvi.mask = LVIF_PARAM;
  lvi.iItem = change->iItem;
  SendMessageW(change->hdr.hwndFrom, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&lvi));
  int row = 0, bit = 0;
  if (lvi.lParam >= kItemParam) {
    const fuses::FusePart* table = session_.Part();
    if (!table) return std::nullopt;
    const fuses::FuseItem item = fuses::ItemAt(*table, static_cast<int>(lvi.lParam - kItemParam));
    // An item of several bits is chosen in the combo and has no single bit to flip.
    if (!item.SingleBit()) return std::nullopt;
    row = item.byte;
    bit = item.shift;
  } else {
    row = static_cast<int>(lvi.lParam / 8);
    bit = static_cast<int>(lvi.lParam % 8);
  }
  const auto value = HexShown(row);
  // Without a valid byte in the edit, the other seven bits are unknown and there is nothing to
  // change.
  if (!value) return std::nullopt;
  const bool programmed = image == INDEXTOSTATEIMAGEMASK(2);
  // A programmed fuse bit is 0, so a tick clears it. From 0x62, ticking bit 1 gives 0x60, and
  // clearing the tick of bit 7 gives 0xE2.
  const auto changed = static_cast<std::uint8_t>(programmed ? *value & ~(1u << bit) : *value | (1u << bit));
  winfw::SetDlgItemTextCp936(Hwnd(), kHexIds[row], fuses::ByteText(changed));
  return std::nullopt;
}

// Collects the bytes the user wants from the shown edits, on top of the last read, so a row that
// is not shown keeps the value read. The first unparsable edit is reported and given the focus,
// and the empty result tells the caller to stop without a further message.
std::optional<fuses::ChipBytes> CFuseDlg::Wanted() {
  fuses::ChipBytes wanted = session_.Read().value_or(fuses::ChipBytes{});
  for (int row = 0; row <= kLockRow; ++row) {
    if (!RowShown(row)) continue;
    const std::string text = winfw::WindowText(Item(kHexIds[row]));
    const auto value = fuses::ParseByte(text);
    if (!value) {
      winfw::AppMessageBox(Hwnd(), winfw::FormatResourceStrings(IDS_FUSE_BAD_HEX, {RowName(row), text}),
                           MB_ICONWARNING);
      SendMessageW(Hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(kHexIds[row])), TRUE);
      return std::nullopt;
    }
    (row == kLockRow ? wanted.lock : wanted.fuse[row]) = *value;
  }
  return wanted;
}

void CFuseDlg::OnRead() {
  if (!session_.Readable()) return;
  // The values read and written are the part's: avrdude must check the chip is that part, and read back what it
  // wrote. Refused at the read, since every write is planned on one and the entry stays as it is while the dialog is
  // open.
  const std::string refused = EntryOverrideText(programmer::FindEntryOverride(mcuEntry_, mbcs::IsLeadByteCp936));
  if (!refused.empty()) {
    winfw::AppMessageBox(Hwnd(), refused, MB_ICONWARNING);
    return;
  }
  // An empty writing_ is how Finished knows that the run was a read.
  writing_.reset();
  Start(session_.ReadOperations(), 0);
}

// Only fills the edits; the chip is unchanged until a write. It works before a read as well, but
// OnWrite still insists on one.
void CFuseDlg::OnDefaults() {
  const fuses::FusePart* table = session_.Part();
  if (!table) return;
  fuses::ChipBytes defaults;
  for (int row = 0; row < fuses::FuseByteCount(*table); ++row) defaults.fuse[row] = fuses::FactoryValue(*table, row);
  // A lock cannot be undone without an erase: the lock byte stays as it is.
  const auto lock = fuses::ParseByte(winfw::WindowText(Item(kHexIds[kLockRow])));
  // With no valid lock byte in the edit, 0xFF is shown: each bit unprogrammed, hence no lock.
  defaults.lock = lock ? *lock : 0xFF;
  ShowBytes(defaults);
}

// Stores the wanted bytes in the ini file for production and leaves the chip alone. The order
// matters: a read must exist, the edits must parse, the plan must raise no problem and the clock
// must be confirmed before anything is saved.
void CFuseDlg::OnForProduction() {
  if (!session_.Part()) return;
  // Stored only on the strength of a read: the bits without a name are then what a chip holds.
  if (!session_.Read()) {
    winfw::AppMessageBox(Hwnd(), winfw::LoadResourceString(IDS_FUSE_NOT_READ), MB_ICONINFORMATION);
    return;
  }
  const std::optional<fuses::ChipBytes> wanted = Wanted();
  if (!wanted) return;
  const fuses::FuseSession::ProductionPlan plan = session_.PlanProduction(*wanted);
  const std::string why = ProductionFuseProblemText(plan.check, fuses::PartId(*session_.Part()));
  // An empty text means the plan's check raised no objection.
  if (!why.empty()) {
    winfw::AppMessageBox(Hwnd(), winfw::FormatResourceStrings(IDS_PROD_FUSES_REFUSED, {plan.text, why}),
                         MB_ICONWARNING);
    return;
  }
  // Every chip gets them: the clock they change is asked about as before a write of this chip.
  if (!ClockConfirmed(plan.clockBits)) return;
  if (!settings::WriteValue(iniPath_, production::kSectionProduction, production::kKeyFuses, plan.text)) {
    winfw::AppMessageBox(Hwnd(), winfw::LoadResourceString(IDS_CONFIG_NOT_WRITTEN), MB_ICONWARNING);
    return;
  }
  winfw::AppMessageBox(Hwnd(), winfw::FormatResourceString(IDS_FUSE_STORED, plan.text), MB_ICONINFORMATION);
}

// Goes from the edits to a running write: parse them, plan the write against the last read,
// explain a refusal, ask for confirmation, then start. A return before Start leaves the chip and
// the session as they were.
void CFuseDlg::OnWrite() {
  if (!session_.Readable()) return;
  // Planned only against values read: before a read there is nothing to plan against, whatever the edits hold.
  if (!session_.Read()) {
    winfw::AppMessageBox(Hwnd(), winfw::LoadResourceString(IDS_FUSE_NOT_READ), MB_ICONINFORMATION);
    return;
  }
  const std::optional<fuses::ChipBytes> wanted = Wanted();
  if (!wanted) return;
  // The plan receives the flash verify operation under the same passable file name that Start
  // makes copies for, so the command and the copies agree.
  const fuses::FuseSession::Plan plan =
      session_.PlanWrite(*wanted, programmer::FlashVerifyOperation(flashName_.passed, mbcs::IsLeadByteCp936));
  using Refusal = fuses::FuseSession::Plan::Refusal;
  UINT refusal = 0;
  switch (plan.refusal) {
    case Refusal::None:
      break;
    case Refusal::NotRead:
      refusal = IDS_FUSE_NOT_READ;
      break;
    case Refusal::NothingChanges:
      refusal = IDS_FUSE_NOTHING_CHANGES;
      break;
    // This refusal first lists the bits that were kept, so it shows its own message and returns;
    // the others share the single box below.
    case Refusal::OnlyKeptBits:
      winfw::AppMessageBox(Hwnd(), KeptText(plan) + winfw::LoadResourceString(IDS_FUSE_ONLY_KEPT), MB_ICONINFORMATION);
      return;
    case Refusal::LockNeedsErase:
      refusal = IDS_FUSE_LOCK_NEEDS_ERASE;
      break;
    case Refusal::LockNeedsFlash:
      refusal = IDS_FUSE_LOCK_NEEDS_FLASH;
      break;
  }
  if (refusal) {
    winfw::AppMessageBox(Hwnd(), winfw::LoadResourceString(refusal), MB_ICONINFORMATION);
    return;
  }
  if (!Confirmed(plan)) return;
  // Counts the bytes that change: two fuses and the lock give 3. Start also reads it as the sign
  // of a write, since a read passes 0.
  int memories = plan.lock.changes ? 1 : 0;
  for (int index = 0; index < plan.fuses.byteCount; ++index) memories += plan.fuses.changes[index] ? 1 : 0;
  // Must be set before Start, which clears it again if the tool cannot be started; Finished hands
  // it to the session after success.
  writing_ = plan;
  Start(plan.operations, memories);
}

// One line for each kind of bit the plan refuses to change, or an empty string when there is none.
std::string CFuseDlg::KeptText(const fuses::FuseSession::Plan& plan) {
  std::string kept;
  if (plan.fuses.keptSpien) kept += winfw::LoadResourceString(IDS_FUSE_KEPT_SPIEN) + "\r\n";
  if (plan.fuses.keptUnnamed || plan.lock.keptUnnamed) {
    kept += winfw::LoadResourceString(IDS_FUSE_KEPT_UNNAMED) + "\r\n";
  }
  return kept;
}

// Asks in steps, and the first refusal ends the write: a notice about kept bits, the clock
// question, the typed part name and last the lock question. Only the notice cannot be declined.
// Each step appears only when the plan calls for it.
bool CFuseDlg::Confirmed(const fuses::FuseSession::Plan& plan) {
  const std::string kept = KeptText(plan);
  if (!kept.empty()) winfw::AppMessageBox(Hwnd(), kept, MB_ICONINFORMATION);
  if (!ClockConfirmed(plan.fuses.clockBits)) return false;
  if (plan.needsTypedName) {
    const std::string part = programmer::EntryPart(mcuEntry_, mbcs::IsLeadByteCp936);
    // With a table the text names the bits that would end ISP programming. Without one those bits
    // are not known by name, so the text gives only the part.
    CFuseConfirmDlg confirm(session_.Part()
                                ? winfw::FormatResourceStrings(IDS_FUSE_CONFIRM_ISP, {Joined(plan.fuses.endsIsp), part})
                                : winfw::FormatResourceStrings(IDS_FUSE_CONFIRM_UNCHECKED, {part, part}));
    if (confirm.DoModal(Hwnd()) != IDOK) return false;
    if (!fuses::TypedPartNameConfirms(confirm.Typed(), part, session_.Part())) {
      // A wrong name cancels the whole write; the user starts again from the write button.
      winfw::AppMessageBox(Hwnd(), winfw::FormatResourceString(IDS_FUSE_CONFIRM_WRONG, part), MB_ICONINFORMATION);
      return false;
    }
  }
  return !plan.lock.locks ||
         winfw::AppMessageBox(Hwnd(), winfw::LoadResourceString(IDS_FUSE_ASK_LOCK), kAskWarning) == IDYES;
}

// With no clock bits in the list there is no question and the answer is yes. The write and the
// production setting both use this.
bool CFuseDlg::ClockConfirmed(const std::vector<std::string>& clockBits) {
  return clockBits.empty() ||
         winfw::AppMessageBox(Hwnd(), winfw::FormatResourceString(IDS_FUSE_ASK_CLOCK, Joined(clockBits)),
                              kAskWarning) == IDYES;
}

// Starts avrdude for a read or a write. A nonzero memoriesWritten means a write, which needs the
// file copies and its own opening display. From here on the run reports through kRunNews.
void CFuseDlg::Start(const std::string& operations, int memoriesWritten) {
  const std::string command = programmer::ComposeOperationsCommand(mcuEntry_, operations);
  memoriesWritten_ = memoriesWritten;
  if (memoriesWritten) {
    // The program is verified after a fuse write, under the name avrdude can be given.
    copies_.Make({flashName_});
    display_.ShowWriteStart(NameNote(flashName_) + command, std::nullopt);
  } else {
    display_.SetText(command);
    display_.ShowStatusLine({});
  }
  // By its full path, as every run: never a program of that name from elsewhere on the search path.
  const std::string tool = mbcs::FolderOf(winfw::ModuleFileName(), mbcs::IsLeadByteCp936) + "\\avrdude.exe";
  run_ = std::make_unique<programmer::BackgroundRun>(Hwnd(), kRunNews, tool, 0);
  if (!run_->Start(command)) {
    // The outcome is copied before the run is destroyed. No news will come from a run that never
    // started, so the state is cleaned up here and not in Finished.
    const programmer::RunOutcome outcome = run_->Outcome();
    run_.reset();
    writing_.reset();
    display_.ShowStartFailure(outcome.start);
    return;
  }
  // Disabled only after a successful start, since Finished is what enables the inputs again.
  EnableInputs(false);
  // The silence is counted from the start, so a tool that never prints anything is caught as well.
  lastNews_ = winfw::AwakeMillis();
  hungMs_ = 0;
  SetTimer(Hwnd(), kSilenceTimer, 1000, nullptr);
}

std::optional<LRESULT> CFuseDlg::OnRunNews() {
  // A message handled after Finished has dropped the run finds nothing to take.
  if (!run_) return 0;
  const programmer::BackgroundRun::News news = run_->Take();
  if (!news.output.empty()) {
    lastNews_ = winfw::AwakeMillis();
    display_.Append(news.output);
  }
  // Comes last, because the output must be on display before the result, and Finished destroys
  // run_.
  if (news.finished) Finished();
  return 0;
}

std::optional<LRESULT> CFuseDlg::OnTimer(UINT id) {
  if (id != kSilenceTimer) return std::nullopt;
  const std::uint64_t silent = winfw::AwakeMillis() - lastNews_;
  // If the last output came at 5000, the first tick at 65000 or later stops the run. A nonzero
  // hungMs_ keeps later ticks from stopping it again.
  if (run_ && !hungMs_ && silent >= kSilenceLimitMs) {
    hungMs_ = static_cast<DWORD>(silent);
    // Only asks the run to end; the display and the inputs change when its final news reaches
    // Finished.
    run_->Stop();
  }
  return 0;
}

// Ends a run of either kind: frees it, gives the inputs back, and then updates the session and the
// edits. After a good write the session takes over the planned values; after a failed run it
// forgets what it knew, so the next write needs a new read.
void CFuseDlg::Finished() {
  KillTimer(Hwnd(), kSilenceTimer);
  const programmer::RunOutcome outcome = run_->Outcome();
  // Outcome and output are both copied before the reset below, which destroys the object they come
  // from.
  const std::string output = run_->Output();
  run_.reset();
  EnableInputs(true);
  // A run stopped for silence is a failure whatever its exit status says.
  const bool succeeded = outcome.Succeeded() && !hungMs_;
  if (writing_) {
    display_.ShowResult(outcome, memoriesWritten_, hungMs_);
    if (succeeded) {
      session_.Written(*writing_);
      // Relies on Written having left the session with values; they replace the edits, so the
      // screen shows what the chip now holds and not the raw wish.
      ShowBytes(*session_.Read());
    } else {
      // Some bytes may have been written: none of the values shown is certain now.
      session_.Forget();
      display_.Append("\r\n" + winfw::LoadResourceString(IDS_FUSE_READ_AGAIN) + "\r\n");
    }
    writing_.reset();
    return;
  }
  if (!succeeded) {
    // Whatever was read before may be another chip's now: nothing is shown or written until a read succeeds.
    session_.Forget();
    ClearBytes();
    display_.ShowResult(outcome, 0, hungMs_, RunPurpose::FuseRead);
    display_.ShowStatusLine(
        {winfw::FormatResourceString(IDS_FUSE_STATUS_NOT_READ, Seconds(outcome)), winfw::StatusText::Tone::Bad});
    return;
  }
  // The run's last words are held back until its end, as after a write.
  display_.Append(outcome.lastOutput);
  // A successful exit is not enough: the session also has to find agreeing values in the output.
  // Only then are bytes shown; the other results clear the edits.
  const fuses::FuseSession::Reading reading = session_.TakeReading(output);
  using Reading = fuses::FuseSession::Reading;
  const UINT said = reading == Reading::Agreed      ? IDS_FUSE_READ_AGREED
                    : reading == Reading::Disagreed ? IDS_FUSE_READ_DISAGREED
                                                    : IDS_FUSE_READ_INCOMPLETE;
  display_.Append("\r\n" + winfw::LoadResourceString(said) + "\r\n");
  if (reading == Reading::Agreed) {
    ShowBytes(*session_.Read());
    display_.ShowStatusLine(
        {winfw::FormatResourceString(IDS_FUSE_STATUS_READ, Seconds(outcome)), winfw::StatusText::Tone::Good});
  } else {
    ClearBytes();
    display_.ShowStatusLine(
        {winfw::FormatResourceString(IDS_FUSE_STATUS_NOT_READ, Seconds(outcome)), winfw::StatusText::Tone::Bad});
  }
}

// Enables or disables everything that could disturb a run. Buttons that need named bits also
// require a table, while the raw bytes need only a readable part.
void CFuseDlg::EnableInputs(bool enable) {
  // Factory values and production's checks need the table's names.
  for (int id : {IDC_FUSE_DEFAULTS, IDC_FUSE_FOR_PRODUCTION}) EnableWindow(Item(id), enable && session_.Part());
  // 读取 last: once it is back, so is everything else.
  for (int id : {IDC_FUSE_WRITE, IDC_FUSE_BITS, IDC_FUSE_HEX0, IDC_FUSE_HEX1, IDC_FUSE_HEX2, IDC_FUSE_HEX3}) {
    EnableWindow(Item(id), enable && session_.Readable());
  }
  // After the loop, because FillChoice takes the write button's state as its own permission.
  FillChoice();
  EnableWindow(Item(IDC_FUSE_READ), enable && session_.Readable());
}

std::optional<LRESULT> CFuseDlg::OnCtlColorStatic(WPARAM dc, LPARAM control) {
  const HBRUSH brush = display_.OnCtlColor(reinterpret_cast<HDC>(dc), reinterpret_cast<HWND>(control));
  // Without a brush from the display the control is not one it colours, and no result is returned
  // for it.
  if (!brush) return std::nullopt;
  return reinterpret_cast<LRESULT>(brush);
}

// Prepares what the dialog needs and runs it modally, returning when it closes.
void RunFuseDialog(HWND owner, const std::string& mcuEntry, const std::string& flashFile, const std::string& iniPath) {
  // Registered only when the dialog opens: the start-up maps no more than the main window uses.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  // A part the table lacks is read and written by the memories avrdude.conf gives it.
  std::vector<std::string> confMemories;
  const std::string part = programmer::EntryPart(mcuEntry, mbcs::IsLeadByteCp936);
  AvrdudeConfBesideProgram conf;
  // The table is tried first, so avrdude.conf is opened only for a part the table lacks. Parts()
  // keeps its result, so calling it twice reads the file once. If the part is in neither place,
  // the list of memories stays empty.
  if (!fuses::FindFusePart(part) && conf.Parts()) {
    if (const programmer::AvrPart* known = conf.Parts()->FindPart(part)) confMemories = known->memories;
  }
  CFuseDlg dialog(mcuEntry, flashFile, iniPath, confMemories);
  dialog.DoModal(owner);
}
