/*
 * Shows a Yes/No question in a dialog that fits itself to the length of the text, with an optional
 * list and check box. OnInitDialog fills the controls first and then calls Layout, which measures
 * the question and moves everything below it. Yes, No and cancel all end in Answer, which saves
 * the check box and the selection while the controls still exist, so that the getters work after
 * DoModal.
 */
#include "app/fix_question_dialog.h"

#include <utility>

#include "resources/resource.h"
#include "base/mbcs_text_win.h"
#include "winfw/app.h"
#include "winfw/window.h"

const winfw::EventMapEntry<CFixQuestionDlg> CFixQuestionDlg::kEventMap[] = {
    winfw::OnControl(BN_CLICKED, IDYES, &CFixQuestionDlg::OnYes),
    winfw::OnControl(BN_CLICKED, IDNO, &CFixQuestionDlg::OnNo),
};

CFixQuestionDlg::CFixQuestionDlg(std::string question, std::vector<std::string> choices, bool offerStopAsking)
    : winfw::Dialog(IDD_FIX_QUESTION),
      question_(std::move(question)),
      choices_(std::move(choices)),
      offerStopAsking_(offerStopAsking) {}

bool CFixQuestionDlg::OnEvent(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  return winfw::DispatchEvent(this, kEventMap, message, wParam, lParam, result);
}

BOOL CFixQuestionDlg::OnInitDialog() {
  winfw::Dialog::OnInitDialog();
  if (winfw::App::Current()) winfw::SetWindowTextCp936(Hwnd(), winfw::App::Current()->Name());
  SendDlgItemMessageW(Hwnd(), IDC_FIX_ICON, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, IDI_QUESTION)), 0);
  winfw::SetDlgItemTextCp936(Hwnd(), IDC_FIX_TEXT, question_);
  for (const std::string& choice : choices_) {
    SendDlgItemMessageW(Hwnd(), IDC_FIX_PARTS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(mbcs::ToWide(choice).c_str()));
  }
  // Starts on the first choice, so Yes has a pick without a click. On an empty list the message
  // fails and changes nothing.
  SendDlgItemMessageW(Hwnd(), IDC_FIX_PARTS, LB_SETCURSEL, 0, 0);
  if (!offerStopAsking_) ShowWindow(Item(IDC_FIX_DONT_ASK), SW_HIDE);
  Layout();
  // The list has the focus when there is a pick to make, else "是".
  SendMessageW(Hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(choices_.empty() ? IDYES : IDC_FIX_PARTS)), TRUE);
  // FALSE tells the dialog manager that the focus is already set; TRUE would move it to the first
  // control.
  return FALSE;
}

void CFixQuestionDlg::Layout() {
  const auto clientRect = [this](int id) {
    RECT rect;
    GetWindowRect(Item(id), &rect);
    // Converts the rectangle as two points from screen to client coordinates, which MoveWindow
    // expects for a child window.
    MapWindowPoints(nullptr, Hwnd(), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  };
  const RECT text = clientRect(IDC_FIX_TEXT), list = clientRect(IDC_FIX_PARTS);

  HWND textWindow = Item(IDC_FIX_TEXT);
  HDC dc = GetDC(textWindow);
  // A fresh device context holds the system font. Without the control's own font the text would be
  // measured with the wrong widths and break at other places.
  const HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(textWindow, WM_GETFONT, 0, 0)));
  RECT needed = {0, 0, text.right - text.left, 0};
  // DT_CALCRECT draws nothing: it keeps the given width and sets the height. DT_NOPREFIX makes an
  // ampersand count as a character.
  DrawTextW(dc, mbcs::ToWide(question_).c_str(), -1, &needed,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
  SelectObject(dc, oldFont);
  ReleaseDC(textWindow, dc);

  // Never shorter than the template's text, which lines up with the icon.
  const int textHeight = needed.bottom > text.bottom - text.top ? needed.bottom : text.bottom - text.top;
  MoveWindow(textWindow, text.left, text.top, text.right - text.left, textHeight, FALSE);
  // How far the controls below the text move. If the template gives 40 and the text needs 64,
  // shift is 24. Without a list, the distance from the bottom of the text to the bottom of the
  // list comes off as well: with 70 it becomes -46, so the buttons move up and the window shrinks.
  int shift = textHeight - (text.bottom - text.top);
  if (choices_.empty()) {
    ShowWindow(Item(IDC_FIX_PARTS), SW_HIDE);
    shift -= list.bottom - text.bottom;
  } else {
    MoveWindow(Item(IDC_FIX_PARTS), list.left, list.top + shift, list.right - list.left, list.bottom - list.top, FALSE);
  }
  for (int id : {IDC_FIX_DONT_ASK, IDYES, IDNO}) {
    const RECT rect = clientRect(id);
    MoveWindow(Item(id), rect.left, rect.top + shift, rect.right - rect.left, rect.bottom - rect.top, FALSE);
  }
  RECT window;
  GetWindowRect(Hwnd(), &window);
  // Half of the change goes to the top edge, so the window keeps its vertical centre: a shift of
  // 24 raises the top by 12 and adds 24 to the height.
  MoveWindow(Hwnd(), window.left, window.top - shift / 2, window.right - window.left,
             window.bottom - window.top + shift, TRUE);
}

void CFixQuestionDlg::Answer(INT_PTR answer) {
  stopAsking_ = IsDlgButtonChecked(Hwnd(), IDC_FIX_DONT_ASK) == BST_CHECKED;
  const LRESULT picked = SendDlgItemMessageW(Hwnd(), IDC_FIX_PARTS, LB_GETCURSEL, 0, 0);
  // LB_GETCURSEL gives LB_ERR, which is negative, when nothing is selected; that becomes 0, the
  // same as the first entry.
  picked_ = picked > 0 ? static_cast<std::size_t>(picked) : 0;
  EndDialog(answer);
}
