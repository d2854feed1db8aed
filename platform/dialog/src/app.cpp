#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/init.h>

#include "dialog/app.h"
#include "dialog/resources.h"

namespace {

CWinApp* g_app = nullptr;

// The wxWidgets application under the CWinApp: it has no main loop of its own, modal dialogs run
// theirs.
class HostApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp() { g_app = this; }

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

HICON CWinApp::LoadIcon(UINT id) const { return dialog::LoadIconResource(id); }

void CWinApp::SetRegistryKey(LPCTSTR key) {
  if (wxTheApp != nullptr) wxTheApp->SetVendorName(wxString(key));
}

void CWinApp::OnHelp() {}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app != nullptr ? g_app->m_pMainWnd : nullptr; }

void AfxEnableControlContainer() {}

namespace dialog {

int RunApplication(int argc, char** argv) {
  const char* program = argc > 0 ? argv[0] : "program";
  if (g_app == nullptr) {
    std::fprintf(stderr, "%s: no application object\n", program);
    return 1;
  }
  wxApp::SetInstance(new HostApp);
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "%s: cannot open the X11 display \"%s\"; it needs a graphical display.\n", program,
                 std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "");
    return 1;
  }
  wxTheApp->SetAppName(wxFileNameFromPath(wxString(program)));
  int status = 0;
  if (!wxTheApp->CallOnInit()) {
    status = 1;
  } else {
    // InitInstance returns FALSE when the program is done (a dialog program's whole life is in it);
    // TRUE would ask for a message loop, which a dialog program never needs.
    g_app->InitInstance();
    wxTheApp->OnExit();
  }
  wxEntryCleanup();
  return status;
}

}  // namespace dialog
