/*
 * Turns names from a drop, the command line or the file dialog into CP936 text for the program and
 * EEPROM slots. Names stay wide until TakeNames or BrowseForName converts them exactly, so one
 * that has no CP936 form is reported rather than altered. TakeNames takes the names together with
 * the drop spot and answers with either a refusal or the placed names. No state is kept between
 * calls.
 */
#include "app/given_names.h"

#include "app/run_texts.h"
#include "base/mbcs_text_win.h"
#include "programmer/command_line_quoting.h"
#include "resources/resource.h"
#include "winfw/app.h"
#include "winfw/file_dialog.h"

std::vector<std::wstring> DroppedNames(HDROP drop) {
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  std::vector<std::wstring> names;
  for (UINT index = 0; index < count && index < 3; ++index) {
    // The length asked for excludes the terminating null, so one more is reserved and the second
    // call's count trims it: an 8-character name gets a buffer of 9, then shrinks to 8.
    std::wstring name(DragQueryFileW(drop, index, nullptr, 0) + 1, L'\0');
    name.resize(DragQueryFileW(drop, index, &name[0], static_cast<UINT>(name.size())));
    names.push_back(name);
  }
  return names;
}

programmer::DropSpot DropSpotOf(HDROP drop, HWND dialog) {
  POINT point = {};
  if (!DragQueryPoint(drop, &point)) return programmer::DropSpot::Elsewhere;
  // The drop point is in client coordinates while GetWindowRect answers in screen ones; without
  // this the hit tests would compare different origins.
  ClientToScreen(dialog, &point);
  const auto over = [dialog, point](int id) {
    RECT rect;
    return GetWindowRect(GetDlgItem(dialog, id), &rect) && PtInRect(&rect, point);
  };
  if (over(IDC_FLASH_FILE) || over(IDC_BROWSE_FLASH)) return programmer::DropSpot::ProgramSlot;
  if (over(IDC_EEPROM_FILE) || over(IDC_BROWSE_EEPROM)) return programmer::DropSpot::EepromSlot;
  return programmer::DropSpot::Elsewhere;
}

std::vector<std::wstring> CommandLineNames() {
  // Split as UTF-8, so that a name in any script arrives whole.
  const std::vector<std::string> words =
      programmer::CommandLineArguments(mbcs::ToUtf8(GetCommandLineW()), mbcs::IsLeadByteNone);
  std::vector<std::wstring> names;
  for (const std::string& word : words) {
    if (word.empty()) continue;
    const std::wstring relative = mbcs::FromUtf8(word);
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = GetFullPathNameW(relative.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    // On success the length excludes the null; when the buffer is too small it is the size needed,
    // null included. A 300-character path returns 301, the buffer grows to that, and the second
    // call returns 300.
    if (length >= full.size()) {
      full.resize(length);
      length = GetFullPathNameW(relative.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    }
    // A failed call (0) or a path that still doesn't fit leaves this empty, and the name is then
    // kept as given.
    full.resize(length < full.size() ? length : 0);
    names.push_back(full.empty() ? relative : full);
  }
  return names;
}

TakenNames TakeNames(const std::vector<std::wstring>& names, programmer::DropSpot spot) {
  std::vector<programmer::GivenName> given;
  std::vector<std::wstring> unmappable;
  for (const std::wstring& wide : names) {
    const std::optional<std::string> ansi = mbcs::ToCp936Exactly(wide);
    if (!ansi) unmappable.push_back(wide);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing file would
    // count as a folder.
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // An unmappable name still gets an entry, with empty text, so that placement sees as many
    // names as were given.
    given.push_back({ansi.value_or(std::string()), folder});
  }

  TakenNames taken;
  // Placement is judged before unmappable names, so a refusal for too many names or a folder comes
  // first.
  const programmer::Placement placed = programmer::PlaceNames(given, spot, mbcs::IsLeadByteCp936);
  switch (placed.outcome) {
    case programmer::Placement::Outcome::Nothing:
      return taken;
    case programmer::Placement::Outcome::TooMany:
      taken.refusal = winfw::LoadResourceStringWide(IDS_DROP_TOO_MANY);
      return taken;
    case programmer::Placement::Outcome::Folder:
      taken.refusal = winfw::LoadResourceStringWide(IDS_DROP_FOLDER);
      return taken;
    case programmer::Placement::Outcome::Placed:
      break;
  }
  // avrdude's narrow command line could never open such a file: take none of them.
  if (!unmappable.empty()) {
    taken.refusal = NotInCodePageMessage(unmappable);
    return taken;
  }
  taken.program = placed.program;
  taken.eeprom = placed.eeprom;
  return taken;
}

std::optional<std::string> BrowseForName(HWND owner, const std::string& remembered, UINT filterId) {
  winfw::FileDialog dialog(owner, "", remembered, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                           winfw::LoadResourceString(filterId));
  if (dialog.DoModal() != IDOK) return std::nullopt;
  const std::optional<std::string> picked = mbcs::ToCp936Exactly(dialog.PathName());
  if (!picked) winfw::AppMessageBoxWide(owner, NotInCodePageMessage({dialog.PathName()}));
  return picked;
}

std::string MissingFilesText(const std::vector<std::wstring>& names) {
  std::string text;
  for (const std::wstring& name : names) {
    // Whatever exists passes, folders included.
    if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
    text += winfw::LoadResourceString(IDS_FILE_NOT_FOUND) + mbcs::ToCp936Exactly(name).value_or(std::string()) + "\r\n";
  }
  return text;
}
