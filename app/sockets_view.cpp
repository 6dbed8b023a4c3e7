/*
 * Lays a three-column list over the top of a dialog's output control and keeps it in step with a
 * vector of rows. Show saves the output's rectangle, creates the list and its font, and calls
 * Layout, which divides that rectangle between the two windows. SetRows compares the new rows with
 * rows_, its copy of the last ones, and rewrites the rows that differ, laying out again when their
 * number changes. Hide undoes Show from the same saved rectangle. A null list_ means the view is
 * not shown, and the methods then return at once.
 */
#include "app/sockets_view.h"

#include <commctrl.h>

#include <algorithm>

#include "base/mbcs_text_win.h"
#include "resources/resource.h"
#include "winfw/app.h"

namespace {

// The state column takes what the name and the counts leave.
constexpr int kNameShare = 30, kCountsShare = 27;

}  // namespace

SocketsView::~SocketsView() { Hide(); }

void SocketsView::Show(HWND dialog, int outputId, int controlId) {
  // A second call would otherwise save the already shrunken output as outputRect_ and lose the
  // first list's handle.
  if (list_) return;
  dialog_ = dialog;
  output_ = GetDlgItem(dialog, outputId);
  GetWindowRect(output_, &outputRect_);
  // GetWindowRect gives screen coordinates, while MoveWindow on a child wants its parent's client
  // coordinates. The RECT is converted as two points.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&outputRect_), 2);
  list_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                              LVS_EDITLABELS | LVS_NOSORTHEADER,
                          0, 0, 0, 0, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)),
                          winfw::App::Current()->Instance(), nullptr);
  // The output has not been moved yet, so a failed creation leaves the dialog as it was.
  if (!list_) return;
  ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
  // Half as large again as the dialog's font: read from across the bench.
  LOGFONTW face = {};
  if (const HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0))) {
    GetObjectW(dialogFont, sizeof face, &face);
    // Scaling keeps the sign, which tells CreateFontIndirectW how to read the height: -12 becomes
    // -21.
    face.lfHeight = face.lfHeight * 7 / 4;
    face.lfWeight = FW_BOLD;
    font_ = CreateFontIndirectW(&face);
    if (font_) SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  }
  const UINT titles[] = {IDS_SOCKET_COLUMN_NAME, IDS_SOCKET_COLUMN_STATE, IDS_SOCKET_COLUMN_COUNTS};
  for (int i = 0; i < 3; ++i) {
    std::wstring title = winfw::LoadResourceStringWide(titles[i]);
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = title.data();
    // A placeholder width; Layout sets the real ones once the list has a size.
    column.cx = 10;
    SendMessageW(list_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
  }
  Layout();
}

void SocketsView::Layout() {
  if (!list_) return;
  const int width = outputRect_.right - outputRect_.left;
  const int height = outputRect_.bottom - outputRect_.top;
  // Room for the rows (two at least, eight at most) and the heading; the output keeps the rest.
  TEXTMETRICW metrics = {};
  // Without a device context the metrics stay zero and a line counts as 6 pixels.
  if (HDC dc = GetDC(list_)) {
    const HGDIOBJ old = SelectObject(dc, font_ ? static_cast<HGDIOBJ>(font_) : GetStockObject(DEFAULT_GUI_FONT));
    GetTextMetricsW(dc, &metrics);
    // The old font goes back before the release, so that font_ is not left selected in the context
    // when Hide deletes it.
    SelectObject(dc, old);
    ReleaseDC(list_, dc);
  }
  const int line = metrics.tmHeight + metrics.tmExternalLeading + 6;
  const int shown = static_cast<int>(std::min<std::size_t>(std::max<std::size_t>(rows_.size(), 2), 8));
  // The heading counts as one more line, and the list stops at three fifths of the area. With a
  // height of 300, lines of 30 and 3 rows it gets min(180, 30 * 4 + 8) = 128, and the output gets
  // 300 - 128 - 4 = 168.
  const int listHeight = std::min(height * 3 / 5, line * (shown + 1) + 8);
  MoveWindow(list_, outputRect_.left, outputRect_.top, width, listHeight, TRUE);
  MoveWindow(output_, outputRect_.left, outputRect_.top + listHeight + 4, width, height - listHeight - 4, TRUE);
  RECT client = {};
  GetClientRect(list_, &client);
  const int inside = client.right - client.left;
  ListView_SetColumnWidth(list_, 0, inside * kNameShare / 100);
  ListView_SetColumnWidth(list_, 2, inside * kCountsShare / 100);
  // Taking the remainder gives this column the pixels lost to rounding: 401 inside splits into
  // 120, 173 and 108.
  ListView_SetColumnWidth(list_, 1, inside - inside * kNameShare / 100 - inside * kCountsShare / 100);
}

void SocketsView::Hide() {
  if (!list_) return;
  // The list goes before its font, which it uses until it is destroyed.
  DestroyWindow(list_);
  list_ = nullptr;
  if (font_) DeleteObject(font_);
  font_ = nullptr;
  // Rows left here would compare equal after the next Show, and the new list's state and counts
  // would stay blank.
  rows_.clear();
  MoveWindow(output_, outputRect_.left, outputRect_.top, outputRect_.right - outputRect_.left,
             outputRect_.bottom - outputRect_.top, TRUE);
}

void SocketsView::SetRows(const std::vector<Row>& rows) {
  if (!list_) return;
  const int picked = Picked();
  // Painting is off until the end of the method; a return added in between must turn it on again.
  SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  // Rows go from the end, so the indices of those that stay still match rows_.
  while (ListView_GetItemCount(list_) > static_cast<int>(rows.size())) {
    ListView_DeleteItem(list_, ListView_GetItemCount(list_) - 1);
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int index = static_cast<int>(i);
    const Row& row = rows[i];
    // The insertion fills in the name alone. The new row also lies past the end of rows_, so the
    // code below counts it as changed and writes its other columns.
    if (index >= ListView_GetItemCount(list_)) {
      LVITEMW item = {};
      item.mask = LVIF_TEXT;
      item.iItem = index;
      std::wstring name = mbcs::ToWide(row.name);
      item.pszText = name.data();
      SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    const bool changed = i >= rows_.size() || rows_[i].name != row.name || rows_[i].state != row.state ||
                         rows_[i].counts != row.counts || rows_[i].alarm != row.alarm;
    if (!changed) continue;
    const std::string alarmed =
        row.alarm ? "\xA1\xEF " + row.state : row.state;  // ★ before a row that wants the operator
    const std::string* texts[] = {&row.name, &alarmed, &row.counts};
    for (int column = 0; column < 3; ++column) {
      std::wstring text = mbcs::ToWide(*texts[column]);
      LVITEMW item = {};
      item.iSubItem = column;
      item.pszText = text.data();
      SendMessageW(list_, LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    }
  }
  const bool resized = rows_.size() != rows.size();
  rows_ = rows;
  // Layout reads rows_.size(), so it must follow the assignment, while the comparison of sizes
  // must come before it.
  if (resized) Layout();
  // The first row is picked when none was, so the output below has a row to show.
  if (picked < 0 && !rows.empty()) Pick(0);
  SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  // What changed while painting was off has not been drawn, so the whole list is marked for it.
  InvalidateRect(list_, nullptr, FALSE);
}

int SocketsView::Picked() const { return list_ ? ListView_GetNextItem(list_, -1, LVNI_SELECTED) : -1; }

void SocketsView::Pick(int row) {
  if (!list_) return;
  // The list is single-selection, so selecting this row drops the earlier one.
  ListView_SetItemState(list_, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}
