// The About box.
#pragma once

#include "dialog/framework.h"

// Its message map is empty, so the base class handles messages.
class CAboutDlg : public CDialogEx {
 public:
  CAboutDlg();
  ~CAboutDlg() override;

 protected:
  DECLARE_MESSAGE_MAP()
};
