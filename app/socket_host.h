// Several USBasps in the main window: the listing of the USBasps attached
// (avrdude 7.3 names each with -v), and once more than one is there in
// hands-free production, a line per USBasp (line/socket_lines.h) with a run
// of its own, the sockets' view, and the output of the picked row in the
// output area. What the lines decide is carried out here; the dialog hands
// over the operator's actions and the messages that belong to them.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/run_display.h"
#include "app/sockets_view.h"
#include "line/socket_lines.h"
#include "programmer/background_run_win.h"
#include "programmer/usbasp_list.h"
#include "winfw/keep_awake.h"
#include "winfw/shutdown_block.h"

class SocketHost {
 public:
  // The most USBasps that get lines of their own: one news message each.
  static constexpr std::size_t kMostLines = 8;

  struct Owner {
    // The command of a line's write or poll, -P included; "" when it cannot be made.
    std::function<std::string(const line::Order& order, const line::Usbasp& usbasp)> command;
    // The lines are all idle or watching (inputs: 停止 only) or not (all back).
    std::function<void(bool watching)> showWatching;
    std::function<void()> saveSettings;
    std::function<void()> endProgram;
  };
  // `newsBase`: the first of kMostLines + 1 window messages that are this host's.
  SocketHost(HWND dialog, UINT newsBase, RunDisplay& display, line::ProductionBook& book, line::FixAdvice& fixes,
             std::string iniPath, Owner owner);
  ~SocketHost();

  // Lists the USBasps attached with `entry`'s avrdude run; `then` gets them.
  // False when a listing cannot start (one runs already, or the tool did not start).
  using Listed = std::function<void(const programmer::UsbaspListing& listing)>;
  bool List(const std::string& entry, Listed then);
  bool Listing() const { return listing_ != nullptr; }

  // Several USBasps: the lines start watching, the view shows.
  void Start(const programmer::UsbaspListing& listing, const line::WriteRequest& request);
  // The lines are there: the operator's actions go to them.
  bool Active() const { return active_; }
  bool Busy() const { return listing_ || lines_.Busy(); }
  bool Watching() const { return lines_.Watching(); }

  void Click(const line::WriteRequest& request);
  void Cancel();
  void Close();
  bool QueryEndSession();
  void EndSession(bool ending);
  // The program ends: every run is ended and waited for.
  void EndAll();

  // The dialog's messages: true when it was this host's.
  bool OnMessage(UINT message);
  bool OnTimer(UINT_PTR id);
  bool OnNotify(const NMHDR& header, LRESULT& result);
  // Windows says a device came or went: the USBasps are listed again soon.
  void DeviceChanged();

 private:
  struct Run;
  void Carry(std::vector<line::LineOrders> all);
  void CarryOne(std::size_t line, const line::Order& order, std::vector<line::LineOrders>& more);
  void CarryWindow(const line::Order& order, std::vector<line::LineOrders>& more);
  void StartRun(std::size_t line, const line::Order& order, std::vector<line::LineOrders>& more);
  void OnLineNews(std::size_t line);
  void OnListed();
  void Relisted(const programmer::UsbaspListing& listing);
  std::vector<line::Usbasp> UsbaspsOf(const programmer::UsbaspListing& listing) const;
  void Settle();
  void ShowRows();
  void ShowPicked();
  void ShowStatus();
  void Stop();

  HWND dialog_;
  UINT newsBase_;
  RunDisplay& display_;
  line::ProductionBook& book_;
  std::string iniPath_;
  Owner owner_;
  line::SocketLines lines_;
  SocketsView view_;
  bool active_ = false;
  std::vector<std::unique_ptr<Run>> runs_;  // by line
  std::unique_ptr<programmer::BackgroundRun> listing_;
  Listed listed_;
  std::string entry_;  // the click's MCU entry, for listing again
  std::optional<line::WriteRequest> request_;
  int shownLine_ = -1;  // the line whose output the output area holds
  bool relistDue_ = false;
  winfw::KeepAwake awake_;
  std::optional<winfw::ShutdownBlock> noLogoff_;
};
