// The program's one window: file names, MCU type, the command preview and the
// run of avrdude with its output.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/production_line.h"
#include "programmer/chip_watch.h"
#include "programmer/command.h"
#include "programmer/file_placement.h"
#include "programmer/known_failures.h"
#include "programmer/run_engine.h"
#include "programmer/tool_run.h"
#include "resources/resource.h"
#include "winfw/combo_box.h"
#include "winfw/dialog.h"
#include "winfw/event_map.h"
#include "winfw/status_text.h"
#include "winfw/taskbar_button.h"

class CQuickWriteDlg : public winfw::Dialog, private programmer::RunObserver {
 public:
  CQuickWriteDlg();

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(winfw::DataExchange& exchange) override;
  void OnOK() override;
  void OnCancel() override;
  bool Busy() const override { return m_runState != RunState::Idle; }
  void OnCloseWhileBusy() override;
  bool TakesCommandWhileBusy(UINT id) const override;
  bool OnEvent(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  std::optional<LRESULT> OnSysCommand(UINT id);
  std::optional<LRESULT> OnPaint();
  std::optional<LRESULT> OnQueryDragIcon();
  std::optional<LRESULT> OnDropFiles(HDROP drop);
  std::optional<LRESULT> OnShowDeferredNotice();
  std::optional<LRESULT> OnQueryEndSession();
  std::optional<LRESULT> OnCtlColorStatic(WPARAM dc, LPARAM control);
  std::optional<LRESULT> OnEndSession(UINT ending);
  void OnWriteChip();
  void OnBrowseFlash();
  void OnBrowseEeprom();
  void UpdateCommandPreview();
  std::string FlashFileForCommand() const;
  std::string EepromFileForCommand() const;
  // The command for the MCU list entry `mcuEntry` (the selected one, or a fix's).
  std::string ComposeCommand(programmer::CommandForm form, const std::string& mcuEntry) const;
  // One write, as a click starts it, with `mcuEntry`: the command in view, the
  // tool's output, the result and, in production mode, the book-keeping. Its
  // outcome, or nullopt when it did not run (a production setting refused it,
  // the tool did not start) or the program ends with it.
  std::optional<programmer::RunOutcome> WriteChip(const std::string& mcuEntry);
  // Hands-free: after a write, polls the socket and writes each next chip of
  // `mcuEntry` as it comes, until 停止, Escape or a close.
  void WatchForNextChip(const std::string& mcuEntry, bool lastSucceeded);
  // One poll: `output` gets what avrdude wrote, which is not shown.
  programmer::RunOutcome PollChip(const std::string& mcuEntry, std::string& output);
  // The watch's inputs: all disabled but 写芯片, which reads 停止.
  void ShowWatching(bool watching);
  void ShowWatchStatus(const programmer::ChipWatch& watch, bool lastSucceeded);
  // 停止 or Escape while waiting for the next chip.
  void StopWatching();
  // After the click's run of `mcuEntry`: offers a fix for its failure, runs
  // the accepted one, and again, until a run succeeds or nothing is accepted.
  // `mcuEntry` and `outcome` become the last run's. False when a fix's run
  // did not happen (a production setting refused it, avrdude did not start).
  bool OfferFixes(std::string& mcuEntry, programmer::RunOutcome& outcome);
  // Adds `entry` to MCUTypeString (config.ini and the list) unless it is there, and selects it.
  void AddAndSelectMcuEntry(const std::string& entry);

  void LoadSettings();
  void SaveSettings();
  void FillMcuTypeList();
  void BrowseFor(std::string& rememberedPath, std::string& editMember, UINT filterId);
  void ScrollOutputToEnd();
  programmer::DropSpot DropSpotAt(POINT clientPoint) const;
  // Fills the slots from dropped or given names; returns the message that
  // refuses them, empty when they were taken.
  std::wstring TakeFileNames(const std::vector<std::wstring>& names, programmer::DropSpot spot);
  void TakeCommandLine();
  // The result of a run and help for the failures its output tells of, after
  // the tool's output; returns where the result line starts.
  std::size_t AppendResult(const programmer::RunOutcome& outcome, int memories);
  void ShowRunningStatus(int permille);
  void ShowOutcomeStatus(const programmer::RunOutcome& outcome, int memories);
  void EndRun();
  // Books a production run: its serial, the counts, the sound and the log line.
  void FinishProductionRun(const programmer::RunOutcome& outcome, int memories);
  // Empty, or the production counts while production mode is on.
  void ShowIdleStatus();
  bool ToolHasExited() const;
  // What the run engine reports.
  void OutputAdded(std::string_view text) override;
  void Progress(int permille) override;
  void Finished(const programmer::RunOutcome& outcome) override;
  // Why the tool did not start, after the message box that says it did not.
  void ShowStartFailure(DWORD error);
  void EnableInputs(bool enable);
  // Shows m_strOutput; `keepInView` is an offset to show, or npos for
  // following the end unless the reader has scrolled away from it.
  void ShowOutput(std::size_t keepInView);

  static const winfw::EventMapEntry<CQuickWriteDlg> kEventMap[];

  std::string m_strSrcFilename;
  std::string m_strSrcEepromFilename;
  std::string m_strMcuTypeString;
  std::string m_strLastMcuType;
  std::string m_strIniPath;
  std::vector<std::string> m_astrMcuTypes;
  std::string m_strWelcome;
  winfw::ComboBox m_cbMcuType;
  std::string m_strEepromFile;
  std::string m_strFlashFile;
  std::string m_strOutput;
  HICON m_hIcon;
  // Shown once the dialog is up: a refusal of names from the command line.
  std::wstring m_strDeferredNotice;
  // Idle, or a write under way; AskingToStop while the close question is
  // open; Stopping once a close is agreed, the program ends with the run.
  // Watching: hands-free, waiting for the next chip between writes;
  // LeavingWatch once 停止 is given, until the poll under way has ended.
  enum class RunState { Idle, Running, AskingToStop, Stopping, Watching, LeavingWatch };
  RunState m_runState = RunState::Idle;
  programmer::RunEngine* m_pEngine = nullptr;  // the run under way, if any
  programmer::ToolRun* m_pTool = nullptr;
  // From a write's start to its end: a logoff waits for it, a poll need not.
  bool m_bWriting = false;
  // Set once the dialog has been told to end: nothing more may run.
  bool m_bEnded = false;
  std::string m_strWriteLabel;  // 写芯片, as the template has it
  winfw::TaskbarButton m_taskbar;
  winfw::StatusText m_status;
  std::unique_ptr<ProductionLine> m_production;
};
