// "量产设置": production mode, the sound, hands-free writing, the serial
// number's place and format, the counts with their reset, the fuses and the
// lock every chip gets, and whether a failed write asks about a fix. It reads
// and writes config.ini's [Production] keys and [Options] AskFixes; OK saves,
// Cancel changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "production/production_settings.h"
#include "winfw/combo_box.h"
#include "winfw/dialog.h"
#include "winfw/event_map.h"

class ProductionLine;
namespace line {
class ProductionRuns;
}

// At a close with log lines that wait for a log another program holds: says
// so, and tries again each time the operator frees it and asks to; the rest
// wait for the next start.
void OfferToWriteWaitingLines(HWND owner, ProductionLine& production);

class CProductionDlg : public winfw::Dialog {
 public:
  // `runs`: the serial book, which the next serial shown comes from and a lower one goes to.
  CProductionDlg(std::string iniPath, line::ProductionRuns& runs);

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(winfw::DataExchange& exchange) override;
  void OnOK() override;
  bool OnEvent(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  void OnSerialEnabled();
  void OnResetCounts();
  void EnableSerialControls();
  void ShowCounts();
  // The settings the controls give; false, after saying why and with the
  // faulty edit in focus, when one of them cannot be used.
  bool TakeControls(production::ProductionSettings& settings);
  void Refuse(int editId, const std::string& message);
  void Save(const production::ProductionSettings& settings) const;
  // A next serial below what was used, or the first on another bench, asked
  // about with the ranges used and kept in the journal; false: not confirmed.
  bool ConfirmStart(std::uint64_t next);

  static const winfw::EventMapEntry<CProductionDlg> kEventMap[];

  std::string iniPath_;
  line::ProductionRuns& runs_;
  std::string shownNext_;  // the next serial as the dialog showed it: SerialNext is written only when changed
  production::ProductionSettings settings_;        // as config.ini had them when the dialog opened
  std::vector<production::SerialFormat> formats_;  // the format list's entries, in order
  winfw::ComboBox formatList_;
  std::string address_, next_, step_, lockValue_;
  bool resetCounts_ = false;
  bool asksFixes_ = true;  // [Options] AskFixes as the dialog found it
};
