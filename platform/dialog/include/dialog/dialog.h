// Modal dialogs built from the program's XRC dialog templates.
#pragma once

#include <functional>

#include "dialog/window.h"

class CDialog : public CWnd {
 public:
  // `templateId` is the dialog's resource id; with no parent the main window owns the dialog.
  explicit CDialog(UINT templateId, CWnd* pParent = nullptr);
  ~CDialog() override;

  // Creates the window from the template, runs OnInitDialog, shows the dialog and runs its modal
  // loop; destroys the window and returns the EndDialog result. -1 if the template cannot be loaded.
  virtual INT_PTR DoModal();
  virtual BOOL OnInitDialog();
  void EndDialog(int result);

  UINT GetTemplateId() const { return m_templateId; }

  // Called for every modal dialog after OnInitDialog and before it is shown; a hook that calls
  // EndDialog ends it without showing it. For tests; null to stop.
  static void SetModalHook(std::function<void(CDialog& dialog)> hook);

 protected:
  virtual void OnOK();
  virtual void OnCancel();
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  DECLARE_MESSAGE_MAP()

 private:
  UINT m_templateId;
  CWnd* m_pParentWnd;
  bool m_ended = false;
  int m_result = 0;
};

// The extended dialog: the same as CDialog here.
class CDialogEx : public CDialog {
 public:
  using CDialog::CDialog;

 protected:
  DECLARE_MESSAGE_MAP()
};
