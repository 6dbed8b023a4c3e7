// "熔丝位和加密位": reads the chip's fuse and lock bytes with avrdude (every
// byte twice, shown only when both readings agree), each bit by name with what
// it is for, and writes only the bytes that change, after the questions a
// risky write needs: a clock change is warned about, a lock asked about, and a
// bit that ends ISP programming takes the part's name typed in. A part the
// table lacks is handled as bytes named by avrdude.conf, and every write to it
// takes the name typed. What to read, and what a write may do, is
// fuses::FuseSession's to decide.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/run_display.h"
#include "fuses/fuse_session.h"
#include "programmer/background_run_win.h"
#include "programmer/tool_file_names_win.h"
#include "winfw/dialog.h"
#include "winfw/event_map.h"

class CFuseDlg : public winfw::Dialog {
 public:
  // `mcuEntry`: the MCU list's pick, as -p takes it; `flashFile`: the program
  // file, verified before a lock is set; `iniPath`: config.ini, where the
  // values for production go.
  // `confMemories`: the part's memories as avrdude.conf names them, for a part the fuse table lacks.
  CFuseDlg(std::string mcuEntry, std::string flashFile, std::string iniPath,
           const std::vector<std::string>& confMemories);

 protected:
  BOOL OnInitDialog() override;
  bool OnEvent(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  bool Busy() const override { return run_ != nullptr; }

 private:
  void OnRead();
  void OnWrite();
  void OnDefaults();
  // Stores the values shown as the ones production writes into every chip.
  void OnForProduction();
  void OnHexChanged();
  std::optional<LRESULT> OnNotify(WPARAM, LPARAM header);
  std::optional<LRESULT> OnRunNews();
  std::optional<LRESULT> OnTimer(UINT id);
  std::optional<LRESULT> OnCtlColorStatic(WPARAM dc, LPARAM control);

  // A byte's row: its memory's name (the lock's in the last row), and whether the part has it.
  std::string RowName(int row) const;
  bool RowShown(int row) const;
  void FillBits();
  void ShowBytes(const fuses::ChipBytes& bytes);
  // The byte row `row`'s edit holds; nothing when it holds no byte.
  std::optional<std::uint8_t> HexShown(int row);
  // The configuration item of the list's selected row; -1 for none or a bare bit.
  int SelectedItem();
  // The drop-down under the list: the selected field's named values.
  void FillChoice();
  void OnChoice();
  // No values: after a read that failed or disagreed.
  void ClearBytes();
  // What a write keeps as read, a line each.
  static std::string KeptText(const fuses::FuseSession::Plan& plan);
  // The values the edits hold; nothing, after saying which one is no byte.
  std::optional<fuses::ChipBytes> Wanted();
  // The questions the plan needs answered before it runs.
  bool Confirmed(const fuses::FuseSession::Plan& plan);
  // The question about a change of the clock bits named; true when there is none or the answer is Yes.
  bool ClockConfirmed(const std::vector<std::string>& clockBits);
  void Start(const std::string& operations, int memoriesWritten);
  void Finished();
  void EnableInputs(bool enable);

  static const winfw::EventMapEntry<CFuseDlg> kEventMap[];

  std::string mcuEntry_;
  programmer::ToolFileName flashName_;  // the program, verified after a fuse write
  programmer::ToolFileCopies copies_;
  std::string iniPath_;
  fuses::FuseSession session_;
  RunDisplay display_;
  std::unique_ptr<programmer::BackgroundRun> run_;
  std::optional<fuses::FuseSession::Plan> writing_;  // the write under way; none for a read
  int memoriesWritten_ = 0;
  std::uint64_t lastNews_ = 0;
  DWORD hungMs_ = 0;      // not 0: the run was ended for its silence
  bool syncing_ = false;  // the edits and the checks are being set from each other
};

// Opens the dialog for the MCU list's pick.
void RunFuseDialog(HWND owner, const std::string& mcuEntry, const std::string& flashFile, const std::string& iniPath);
