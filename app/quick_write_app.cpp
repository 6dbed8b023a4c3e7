#include "app/quick_write_app.h"

#include <commctrl.h>

#include "app/main_dialog.h"

bool CQuickWriteApp::InitInstance() {
  // Registers the version 6 control classes that the manifest asks for.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  CQuickWriteDlg dialog;
  dialog.RunAsMainWindow();
  return false;
}

CQuickWriteApp theApp;
