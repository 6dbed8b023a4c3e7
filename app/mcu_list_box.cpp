/*
 * Keeps three forms of the MCU list in step: the settings string, its split entries and the combo
 * box. Fill sets them up, and AddAndPick extends all three and the ini file when an entry is new.
 */
#include "app/mcu_list_box.h"

#include "base/mbcs_text_win.h"
#include "programmer/fix_offer.h"
#include "settings/mcu_list.h"
#include "settings/settings_file.h"

void McuListBox::Fill(const std::string& mcuTypeString, const std::string& picked) {
  value_ = mcuTypeString;
  entries_ = settings::SplitMcuTypeString(value_, mbcs::IsLeadByteCp936);
  for (const std::string& entry : entries_) box_.AddString(entry);
  box_.SelectExact(picked);
}

void McuListBox::AddAndPick(const std::string& entry, const std::string& iniPath) {
  const std::optional<programmer::McuListUpdate> update = programmer::AddMcuEntry(value_, entry, mbcs::IsLeadByteCp936);
  if (!update) return;
  if (update->appended) {
    value_ = update->value;
    settings::WriteValue(iniPath, settings::kSectionMcuType, settings::kKeyMcuTypeString, value_);
    entries_.push_back(entry);
    box_.AddString(entry);
  }
  // Selects through entries_, so a new entry has to be pushed there first.
  if (update->index < entries_.size()) box_.SelectExact(entries_[update->index]);
}
