#include "poseview.h"

#include "poseviewDlg.h"

BEGIN_MESSAGE_MAP(CposeviewApp, CWinApp)
  ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CposeviewApp::CposeviewApp() { m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART; }

CposeviewApp::~CposeviewApp() = default;

CposeviewApp theApp;

BOOL CposeviewApp::InitInstance() {
  INITCOMMONCONTROLSEX InitCtrls;
  InitCtrls.dwSize = sizeof(InitCtrls);
  InitCtrls.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&InitCtrls);

  CWinApp::InitInstance();

  AfxEnableControlContainer();

  // Nothing uses it; the framework expects one to exist while dialogs run.
  CShellManager* pShellManager = new CShellManager;

  SetRegistryKey(_T("应用程序向导生成的本地应用程序"));

  CposeviewDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();

  delete pShellManager;
  // The dialog goes out of scope here: tracking stops and the library is unloaded.
  return FALSE;
}
