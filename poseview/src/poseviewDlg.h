// The main dialog: the canvas the skeleton is drawn on, the binding to the tracking library, the
// About item of the system menu and the application icon.
#pragma once

#include "KinectHelper.h"
#include "dialog/framework.h"

class CposeviewDlg : public CDialogEx {
 public:
  // Loads the library and starts tracking, before the dialog's window exists.
  explicit CposeviewDlg(CWnd* pParent = nullptr);
  // Stops tracking and unloads the library.
  ~CposeviewDlg() override;

 protected:
  BOOL OnInitDialog() override;
  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  // Draws each new skeleton frame (timer 1, every 50 ms); see SkeletonView.cpp.
  void OnTimer(UINT_PTR nIDEvent);

  DECLARE_MESSAGE_MAP()

 private:
  HICON m_hIcon;
  CKinectHelper m_kinect;
};

// Where an icon goes to sit centred in a client area of `clientSize` pixels: (client − icon + 1) ÷ 2,
// halved towards zero, so it can be negative when the client area is smaller than the icon.
inline int CenteredIconOffset(int clientSize, int iconSize) { return (clientSize - iconSize + 1) / 2; }
