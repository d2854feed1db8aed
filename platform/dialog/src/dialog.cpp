#include <cstdio>

#include <wx/dialog.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "dialog/app.h"
#include "dialog/dialog.h"
#include "dialog/resources.h"

namespace {

std::function<void(CDialog&)>& ModalHook() {
  static std::function<void(CDialog&)> hook;
  return hook;
}

// The template's size in dialog units ("320,200d"), or false.
bool TemplateSize(const char* name, wxSize& size) {
  const wxXmlNode* node = wxXmlResource::Get()->GetResourceNode(name);
  for (const wxXmlNode* child = node != nullptr ? node->GetChildren() : nullptr; child != nullptr;
       child = child->GetNext()) {
    if (child->GetName() != "size") continue;
    int w = 0;
    int h = 0;
    if (std::sscanf(child->GetNodeContent().utf8_str(), "%d,%dd", &w, &h) != 2) return false;
    size = wxSize(w, h);
    return true;
  }
  return false;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, &CDialog::OnOK)
  ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CDialogEx, CDialog)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* pParent) : m_templateId(templateId), m_pParentWnd(pParent) {}

CDialog::~CDialog() = default;

void CDialog::SetModalHook(std::function<void(CDialog&)> hook) { ModalHook() = std::move(hook); }

INT_PTR CDialog::DoModal() {
  dialog::EnsureResourcesLoaded();
  const char* name = dialog::ResourceNameOf(static_cast<int>(m_templateId));
  if (name == nullptr) return -1;
  wxWindow* owner = m_pParentWnd != nullptr ? m_pParentWnd->GetWxWindow() : nullptr;
  CWnd* mainWnd = AfxGetMainWnd();
  if (owner == nullptr && mainWnd != nullptr && mainWnd != this) owner = mainWnd->GetWxWindow();
  wxDialog* dlg = wxXmlResource::Get()->LoadDialog(owner, name);
  if (dlg == nullptr) return -1;

  // wxWidgets converts the dialog's own size from dialog units with the default font, before the
  // template's font applies; the controls are placed with the template's font. Size the client area
  // as the template says, in the template's font.
  wxSize units;
  if (TemplateSize(name, units)) dlg->SetClientSize(dlg->ConvertDialogToPixels(units));

  AttachTopLevel(dlg);
  m_ended = false;
  m_result = 0;
  OnInitDialog();
  if (ModalHook()) ModalHook()(*this);
  if (!m_ended) {
    dlg->CentreOnParent();
    dlg->ShowModal();
  }
  DetachWindow();
  delete dlg;
  return m_result;
}

BOOL CDialog::OnInitDialog() { return TRUE; }

void CDialog::EndDialog(int result) {
  m_ended = true;
  m_result = result;
  auto* dlg = dynamic_cast<wxDialog*>(GetWxWindow());
  if (dlg != nullptr && dlg->IsModal()) dlg->EndModal(result);
}

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Closing a dialog cancels it.
  if (message == WM_CLOSE) return SendMessage(WM_COMMAND, IDCANCEL);
  return CWnd::DefWindowProc(message, wParam, lParam);
}
