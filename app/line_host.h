// What the line needs from Windows: the runs of the tool it orders, each read
// on a thread of its own, with what they report passed back as its events
// through the window's one message loop; a write holding off a logoff while
// it lasts; the timer it asks for; and a PC that stays awake while it works.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "line/operator_line.h"
#include "programmer/background_run_win.h"
#include "winfw/keep_awake.h"
#include "winfw/shutdown_block.h"

class LineHost {
 public:
  using Carry = std::function<void(line::Orders)>;
  // `newsMessage` is posted to `window` when a run has news: call OnNews.
  // `carry` carries out the line's orders.
  LineHost(HWND window, UINT newsMessage, line::OperatorLine& line, Carry carry);

  // Starts `command` with avrdude.exe beside the program. A tool that could
  // not start is the line's news at once: its orders are returned.
  line::Orders Start(const std::string& command, bool write, int memories, line::Millis now);
  void Stop();
  // The program ends: a run under way is ended and waited for.
  void EndAll();
  // Passes what the run reported since to the line, its end last.
  void OnNews(line::Millis now);
  // For the window's WM_TIMER: false when `id` is not the line's timer.
  bool OnTimer(UINT_PTR id, line::Millis now);
  // After the line's orders have been carried out: its timer and what must stay awake, as it now wants them.
  void Settle(line::Millis now);

 private:
  void ShowRestLater(line::Millis now);

  HWND window_;
  UINT newsMessage_;
  line::OperatorLine& line_;
  Carry carry_;
  std::unique_ptr<programmer::BackgroundRun> run_;
  std::optional<winfw::ShutdownBlock> noLogoff_;
  winfw::KeepAwake awake_;
  line::Millis paintedAt_ = 0;  // when a flood's part last waited for painting
};
