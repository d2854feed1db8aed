/*
 * Tracking starts in the constructor, before any window exists; a timer set once the window is up
 * then polls for frames. The icon loaded there also serves minimised painting and the drag cursor.
 * About commands and minimised painting are handled here, other cases by the base class.
 */
#include "poseviewDlg.h"

#include "AboutDlg.h"
#include "resource.h"

// The period of the skeleton timer, in ms.
static const UINT kSkeletonTimerMs = 50;

CposeviewDlg::CposeviewDlg(CWnd* pParent) : CDialogEx(IDD_POSEVIEW_DIALOG, pParent) {
  m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
  m_kinect.Init();
}

CposeviewDlg::~CposeviewDlg() = default;

BEGIN_MESSAGE_MAP(CposeviewDlg, CDialogEx)
  ON_WM_SYSCOMMAND()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_WM_TIMER()
END_MESSAGE_MAP()

BOOL CposeviewDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();

  // The About item goes at the end of the system menu.
  CMenu* pSysMenu = GetSystemMenu(FALSE);
  if (pSysMenu != nullptr) {
    CString strAboutMenu;
    strAboutMenu.LoadString(IDS_ABOUTBOX);
    if (!strAboutMenu.IsEmpty()) {
      pSysMenu->AppendMenu(MF_SEPARATOR);
      pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
    }
  }

  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  // With no callback given, ticks arrive as WM_TIMER and reach OnTimer through the message map.
  SetTimer(1, kSkeletonTimerMs, nullptr);
  return TRUE;
}

void CposeviewDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  // Masking drops the low four bits: 0x001F becomes 0x0010 and opens About, while 0x0020 goes to
  // the base class.
  if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
  } else {
    CDialogEx::OnSysCommand(nID, lParam);
  }
}

void CposeviewDlg::OnPaint() {
  if (IsIconic()) {
    // Constructing CPaintDC validates the update region; without it WM_PAINT would keep coming.
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    const int x = CenteredIconOffset(rect.Width(), cxIcon);
    const int y = CenteredIconOffset(rect.Height(), cyIcon);
    dc.DrawIcon(x, y, m_hIcon);
  } else {
    CDialogEx::OnPaint();
  }
}

HCURSOR CposeviewDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }
