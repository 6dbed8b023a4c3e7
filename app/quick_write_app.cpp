/*
 * Runs the program once per settings path. The first start shows the main dialog until it closes;
 * a later one hands its command-line names to the first and ends. InitInstance returns false
 * either way, since the dialog has already run its course inside it.
 */
#include "app/quick_write_app.h"

#include <commctrl.h>

#include "app/given_names.h"
#include "app/main_dialog.h"
#include "app/single_instance.h"
#include "base/mbcs_text_win.h"
#include "resources/resource.h"
#include "settings/settings_path.h"

bool CQuickWriteApp::InitInstance() {
  const SingleInstance instance(settings::SettingsPathForModule(winfw::ModuleFileName(), mbcs::IsLeadByteCp936));
  if (!instance.First()) {
    // Whatever the answer, this start never runs beside the first.
    const SingleInstance::Handed handed = instance.HandOver(CommandLineNames());
    if (handed != SingleInstance::Taken) {
      const UINT text = handed == SingleInstance::RefusedBusy ? IDS_HANDOVER_BUSY : IDS_ALREADY_RUNNING;
      winfw::AppMessageBox(nullptr, winfw::LoadResourceString(text), MB_OK | MB_ICONINFORMATION);
    }
    return false;
  }

  // Registers the version 6 control classes that the manifest asks for.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  winfw::RegisterDialogClass(L"" BURNLARK_DIALOG_CLASS, IDI_APP_ICON);

  // The dialog borrows the instance, which stays alive on this stack frame until RunAsMainWindow
  // returns.
  CQuickWriteDlg dialog(instance);
  dialog.RunAsMainWindow();
  return false;
}

CQuickWriteApp theApp;
