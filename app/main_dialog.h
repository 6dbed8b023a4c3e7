// The program's one window: file names, MCU type, the command preview, the
// tool's output and the status line. What a click leads to is the line's to
// decide (line/operator_line.h); the window shows it and carries out its orders.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/fix_offers.h"
#include "app/line_host.h"
#include "app/mcu_list_box.h"
#include "app/production_line.h"
#include "app/read_back_files.h"
#include "app/run_display.h"
#include "app/socket_host.h"
#include "app/single_instance.h"
#include "app/write_command.h"
#include "line/operator_line.h"
#include "programmer/command.h"
#include "programmer/file_placement.h"
#include "resources/resource.h"
#include "winfw/dialog.h"
#include "winfw/event_map.h"
#include "winfw/window.h"

class CQuickWriteDlg : public winfw::Dialog {
 public:
  // `instance`: this config.ini's only window, which later starts hand their names to.
  explicit CQuickWriteDlg(const SingleInstance& instance);

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(winfw::DataExchange& exchange) override;
  void OnOK() override;
  void OnCancel() override;
  bool Busy() const override { return (m_line && m_line->Busy()) || (m_sockets && m_sockets->Busy()); }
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
  std::optional<LRESULT> OnRunNews();
  std::optional<LRESULT> OnTimer(UINT id);
  std::optional<LRESULT> OnCopyData(WPARAM sender, LPARAM data);
  std::optional<LRESULT> OnDpiChanged(WPARAM dpi, LPARAM suggested);
  std::optional<LRESULT> OnDpiSettled(WPARAM dpi, LPARAM);
  void OnWriteChip();
  // 读出芯片, 校验, 擦除芯片, 识别芯片: from 写芯片's menu or the system menu.
  void OnCheckChip(programmer::ChipCheck check);
  void ShowCheckMenu();
  // The read-back's two file names, asked with save dialogs; nullopt: cancelled.
  std::optional<std::pair<std::string, std::string>> AskReadBackNames(const std::string& entry);
  line::Orders StartCheck(const line::Order& order);
  void ShowCheckResult(const line::Order& order);
  // Hands-free production with several USBasps: the command of a line's run.
  std::string SocketCommand(const line::Order& order, const line::Usbasp& usbasp);
  void OnBrowseFlash();
  void OnBrowseEeprom();
  void UpdateCommandPreview();
  std::string FlashFileForCommand() const;
  std::string EepromFileForCommand() const;
  // The MCU entry and the files the edits give now.
  line::WriteRequest EditsRequest() const;
  // A write's request is its click's, never what the edits say by then.
  WriteCommand ComposeCommand(programmer::CommandForm form, const line::WriteRequest& request) const;
  WriteCommand ComposeCommand(programmer::CommandForm form, const line::WriteRequest& request,
                              const std::string& serialImage) const;

  // Carries out the line's orders, and those that follow from them (a
  // question's answer, a tool that did not start), then sets the timer the line wants.
  void Carry(line::Orders orders);
  line::Orders CarryOne(const line::Order& order);
  line::Orders StartRun(const line::Order& order);
  // A run that cannot start: `message` in a box, and the line told; the
  // start failure's own kind, so that nothing more is said of it.
  line::Orders NotStarted(const programmer::CopyFailure& failed);
  line::Orders NotStarted(const std::string& message, unsigned long error);
  // All inputs, none (a write), or only 写芯片, reading 停止 (waiting for the next chip).
  enum class Inputs { All, None, StopOnly };
  void ShowInputs(Inputs inputs);
  void EndProgram();

  void BrowseFor(std::string& rememberedPath, std::string& editMember, UINT filterId);
  void SaveSettings();
  // Fills the slots from dropped or given names; returns the message that
  // refuses them, empty when they were taken.
  std::wstring TakeFileNames(const std::vector<std::wstring>& names, programmer::DropSpot spot);
  void TakeGivenNames(const std::vector<std::wstring>& names);

  static const winfw::EventMapEntry<CQuickWriteDlg> kEventMap[];

  std::string m_strSrcFilename;
  std::string m_strSrcEepromFilename;
  std::string m_strIniPath;
  McuListBox m_mcuList;
  std::string m_strEepromFile;
  std::string m_strFlashFile;
  const SingleInstance& m_instance;
  HICON m_hIcon;
  winfw::SmallIcon m_smallIcon;  // the title bar's, drawn at its own size, not shrunk from 32 pixels
  // Shown once the dialog is up: a refusal of names from the command line.
  std::wstring m_strDeferredNotice;
  std::string m_strWriteLabel;  // 写芯片, as the template has it
  RunDisplay m_display;
  ReadBackFiles m_readBack;             // the read-back under way, or the last one's targets
  programmer::ToolFileCopies m_copies;  // of files avrdude could not be given by name, for the run under way
  bool m_socketCopies = false;          // made for the lines of several USBasps, which share them until they stop
  std::unique_ptr<ProductionLine> m_production;
  std::unique_ptr<FixAdviceBesideProgram> m_fixes;
  std::unique_ptr<line::OperatorLine> m_line;
  std::unique_ptr<LineHost> m_host;
  std::unique_ptr<SocketHost> m_sockets;
  Inputs m_inputs = Inputs::All;
  bool m_ended = false;  // told to end: nothing more may run or show
};
