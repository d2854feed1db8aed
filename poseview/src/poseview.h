// The application: shows the main dialog and ends when it closes.
#pragma once

#include "dialog/framework.h"

class CposeviewApp : public CWinApp {
 public:
  CposeviewApp();
  ~CposeviewApp() override;

  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};

extern CposeviewApp theApp;
