#pragma once

#include "winfw/app.h"

// Runs the main dialog once; the program ends when it closes.
class CQuickWriteApp : public winfw::App {
 protected:
  bool InitInstance() override;
};
