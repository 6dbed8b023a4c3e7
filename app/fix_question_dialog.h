// A Yes/No question about a fix, owned by the main window: the question, a
// short list to pick a part from when several fit, and "不再询问". A message
// box has no room for the check box.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "winfw/dialog.h"
#include "winfw/event_map.h"

class CFixQuestionDlg : public winfw::Dialog {
 public:
  // `choices` empty: no list. `offerStopAsking` false: no "不再询问", for a
  // question that is no fix (the part an identified chip is).
  CFixQuestionDlg(std::string question, std::vector<std::string> choices, bool offerStopAsking = true);

  // After DoModal, which gives IDYES, or IDNO for No, Escape and the close box.
  bool StopAsking() const { return stopAsking_; }
  std::size_t Picked() const { return picked_; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}  // Enter goes to the focused or default button
  void OnCancel() override { Answer(IDNO); }
  bool OnEvent(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  void OnYes() { Answer(IDYES); }
  void OnNo() { Answer(IDNO); }
  void Answer(INT_PTR answer);
  // Makes the text as tall as it needs and drops the list when there is none.
  void Layout();

  static const winfw::EventMapEntry<CFixQuestionDlg> kEventMap[];

  std::string question_;
  std::vector<std::string> choices_;
  bool offerStopAsking_ = true;
  bool stopAsking_ = false;
  std::size_t picked_ = 0;
};
