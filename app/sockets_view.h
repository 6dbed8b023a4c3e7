// The sockets' view: a row per USBasp while several write at once, in a font
// that reads from across the bench: its name, its state, its counts. It sits
// at the top of the output area, which shows the picked row's output below
// it. A name typed over a row's name (a click on the picked row) is
// handed to the owner.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "winfw/handle.h"

class SocketsView {
 public:
  SocketsView() = default;
  ~SocketsView();
  SocketsView(const SocketsView&) = delete;
  SocketsView& operator=(const SocketsView&) = delete;

  // Shows the view over the top of `output` (the dialog's output area), which shrinks below it.
  void Show(HWND dialog, int outputId, int controlId);
  // Gives the output area its place back.
  void Hide();
  bool Shown() const { return list_ != nullptr; }
  HWND List() const { return list_; }

  struct Row {
    std::string name;    // code page 936
    std::string state;   // code page 936
    std::string counts;  // "12 / 0"
    bool alarm = false;  // the row wants the operator
  };
  void SetRows(const std::vector<Row>& rows);
  // The row picked, or -1.
  int Picked() const;
  void Pick(int row);

 private:
  void Layout();

  HWND dialog_ = nullptr;
  HWND output_ = nullptr;
  HWND list_ = nullptr;
  RECT outputRect_ = {};  // in the dialog's client coordinates, as the template placed it
  HFONT font_ = nullptr;
  std::vector<Row> rows_;
};
