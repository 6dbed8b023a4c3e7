#include "winfw/data_exchange.h"

#include "base/mbcs_text_win.h"
#include "winfw/combo_box.h"
#include "winfw/window.h"

namespace winfw {

void DataExchange::Text(int id, std::string& value) {
  if (Skips(id)) return;
  HWND control = GetDlgItem(dialog_, id);
  if (!control) return;
  if (save_) {
    value = WindowText(control);
    return;
  }
  const std::string shown = WindowText(control);
  if (shown == value) return;
  // Growing text, like a tool's output, is appended rather than set anew:
  // setting megabytes again at every refresh would stall the window.
  if (!shown.empty() && value.size() > shown.size() && value.compare(0, shown.size(), shown) == 0 &&
      (GetWindowLongW(control, GWL_STYLE) & ES_MULTILINE)) {
    const LPARAM end = WideLength(shown);
    SendMessageW(control, EM_SETSEL, static_cast<WPARAM>(end), end);
    SendMessageW(control, EM_REPLACESEL, FALSE,
                 reinterpret_cast<LPARAM>(mbcs::ToWide(value.substr(shown.size())).c_str()));
    if (WindowText(control) == value) return;
  }
  SetWindowTextCp936(control, value);
}

void DataExchange::Control(int id, ComboBox& combo) {
  if (Skips(id)) return;
  if (!combo.Hwnd()) combo.Attach(GetDlgItem(dialog_, id));
}

}  // namespace winfw
