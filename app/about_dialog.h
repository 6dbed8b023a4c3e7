// The About box: the program's version, from the one place the version
// resource and the download's name take it.
#pragma once

#include "winfw/dialog.h"

class CAboutDlg : public winfw::Dialog {
 public:
  CAboutDlg();

 protected:
  BOOL OnInitDialog() override;
};
