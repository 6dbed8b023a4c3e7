/*
 * Fills the About box's version label from a string resource and the compile-time version text,
 * after the base dialog has initialised.
 */
#include "app/about_dialog.h"

#include "resources/resource.h"
#include "version.h"
#include "winfw/app.h"
#include "winfw/window.h"

CAboutDlg::CAboutDlg() : winfw::Dialog(IDD_ABOUT_DIALOG) {}

BOOL CAboutDlg::OnInitDialog() {
  winfw::Dialog::OnInitDialog();
  winfw::SetDlgItemTextCp936(Hwnd(), IDC_ABOUT_VERSION,
                             winfw::FormatResourceString(IDS_ABOUT_VERSION, BURNLARK_VERSION_TEXT));
  return TRUE;
}
