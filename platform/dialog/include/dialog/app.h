// The application object. A program defines one global object of a class derived from CWinApp and
// links the layer's entry point (target dialog_main), which checks for a display, starts wxWidgets
// and runs the object's InitInstance.
#pragma once

#include "dialog/message_map.h"
#include "dialog/window.h"

class CWinApp : public CCmdTarget {
 public:
  CWinApp();
  ~CWinApp() override;

  virtual BOOL InitInstance();

  HICON LoadIcon(UINT id) const;
  // Names the per-user settings of the program (the vendor name of wxWidgets' settings); the program
  // name is the application name.
  void SetRegistryKey(LPCTSTR key);
  // There is no help system; the command does nothing.
  void OnHelp();

  CWnd* m_pMainWnd = nullptr;
  // Kept for the program's sake; there is no restart manager here.
  DWORD m_dwRestartManagerSupportFlags = 0;

  DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

// There are no ActiveX controls here; nothing to enable.
void AfxEnableControlContainer();

// The shell manager: nothing here uses it.
class CShellManager {};

namespace dialog {
// Starts wxWidgets, runs the application object's InitInstance and shuts down; the process's exit
// status. Reports on standard error and returns non-zero when there is no usable display.
int RunApplication(int argc, char** argv);
}  // namespace dialog
