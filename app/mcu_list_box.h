// The 单片机型号 list: the entries of config.ini's MCUTypeString, the one
// picked, and entries added to it when a fix that worked is kept.
#pragma once

#include <string>
#include <vector>

#include "winfw/combo_box.h"

class McuListBox {
 public:
  // For the dialog's data exchange.
  winfw::ComboBox& Control() { return box_; }

  // Fills the list from MCUTypeString and selects `picked` when it is there.
  void Fill(const std::string& mcuTypeString, const std::string& picked);
  std::string Picked() const { return box_.GetText(); }
  // Adds `entry` to MCUTypeString (config.ini at `iniPath`, and the list)
  // unless it is there, every entry already there kept as written; selects it.
  void AddAndPick(const std::string& entry, const std::string& iniPath);

 private:
  winfw::ComboBox box_;
  std::string value_;  // MCUTypeString as config.ini has it
  std::vector<std::string> entries_;
};
