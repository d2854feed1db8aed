// Dialogs, messages, timers and client device contexts on a real X display (the test runs under
// xvfb-run).
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/dialog.h>
#include <wx/utils.h>

#include "dialog/framework.h"
#include "dialog_testing/gui.h"

void InitXmlResource_dialog_window_test();

namespace {

constexpr UINT IDD_TEST = 500;
constexpr int IDC_CANVAS = 1001;

CWinApp app;

}  // namespace

namespace dialog {
// Both tables are function-local statics, so the returned reference and the pointer to names stay
// valid for the rest of the run. The 3 is the length of names and has to change with it.
const ResourceTable& AppResources() {
  static const ResourceName names[] = {
      {static_cast<int>(IDD_TEST), "IDD_TEST"}, {IDC_CANVAS, "IDC_CANVAS"}, {IDOK, "IDOK"}};
  static const ResourceTable table = {&InitXmlResource_dialog_window_test, names, 3, nullptr, 0};
  return table;
}
}  // namespace dialog

namespace {

class CTestDlg : public CDialogEx {
 public:
  CTestDlg() : CDialogEx(IDD_TEST) {}
  std::vector<UINT_PTR> ticks;
  int endAfterTicks = 0;

 protected:
  // The tick is recorded before the comparison, so with endAfterTicks = 3 the third tick ends the
  // dialog. The default 0 never matches, as ticks holds at least one entry by then.
  void OnTimer(UINT_PTR id) {
    ticks.push_back(id);
    if (static_cast<int>(ticks.size()) == endAfterTicks) EndDialog(42);
    CDialogEx::OnTimer(id);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestDlg, CDialogEx)
  ON_WM_TIMER()
END_MESSAGE_MAP()

class Window : public ::testing::Test {
 protected:
  // The hooks are set through static functions and outlast a test, while some of the tests'
  // lambdas capture locals by reference. Clearing them keeps a later dialog from calling into a
  // finished test.
  void TearDown() override {
    CDialog::SetModalHook(nullptr);
    CWnd::SetReleaseDCObserver(nullptr);
  }
};

// The result 42 comes from OnTimer alone, and the exact list also rules out a fourth tick before
// DoModal returns.
TEST_F(Window, TimerTicksArriveAsOnTimerWhileTheDialogRuns) {
  CTestDlg dlg;
  dlg.endAfterTicks = 3;
  CDialog::SetModalHook([](CDialog& d) { d.SetTimer(7, 10, nullptr); });
  EXPECT_EQ(dlg.DoModal(), 42);
  EXPECT_EQ(dlg.ticks, (std::vector<UINT_PTR>{7, 7, 7}));
}

// Dialog units depend on the dialog's font, so the expected sizes go through ConvertDialogToPixels
// instead of being fixed pixel counts.
TEST_F(Window, ClientAreaAndControlsFollowTheTemplateInDialogUnits) {
  CTestDlg dlg;
  CDialog::SetModalHook([](CDialog& d) {
    wxWindow* w = d.GetWxWindow();
    EXPECT_EQ(w->GetClientSize(), w->ConvertDialogToPixels(wxSize(200, 100)));
    CWnd* canvas = d.GetDlgItem(IDC_CANVAS);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->GetWxWindow()->GetPosition(), w->ConvertDialogToPixels(wxPoint(10, 10)));
    EXPECT_EQ(canvas->GetWxWindow()->GetSize(), w->ConvertDialogToPixels(wxSize(120, 80)));
    EXPECT_EQ(w->GetFont().GetPointSize(), 9);
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(Window, OkButtonCloseCommandAndEscapeEndTheDialog) {
  struct Case {
    const char* how;
    std::function<void(CTestDlg&)> act;
    INT_PTR result;
  } cases[] = {
      {"OK button",
       [](CTestDlg& d) {
         wxCommandEvent click(wxEVT_BUTTON, IDOK);
         click.SetEventObject(d.GetDlgItem(IDOK)->GetWxWindow());
         d.GetDlgItem(IDOK)->GetWxWindow()->GetEventHandler()->ProcessEvent(click);
       },
       IDOK},
      {"system menu Close", [](CTestDlg& d) { d.SendMessage(WM_SYSCOMMAND, SC_CLOSE); }, IDCANCEL},
      {"close box", [](CTestDlg& d) { d.GetWxWindow()->Close(); }, IDCANCEL},
      {"Esc",
       [](CTestDlg& d) {
         wxKeyEvent esc(wxEVT_CHAR_HOOK);
         esc.m_keyCode = WXK_ESCAPE;
         d.GetWxWindow()->GetEventHandler()->ProcessEvent(esc);
       },
       IDCANCEL},
  };
  for (const Case& c : cases) {
    CTestDlg dlg;
    // CallAfter moves the action out of the hook into later event processing, so the dialog is
    // closed from its running loop. The references hold because dlg and c outlive DoModal.
    CDialog::SetModalHook([&](CDialog&) { wxTheApp->CallAfter([&] { c.act(dlg); }); });
    EXPECT_EQ(dlg.DoModal(), c.result) << c.how;
  }
}

TEST_F(Window, SystemMenuHoldsTheWindowsItems) {
  CTestDlg dlg;
  CDialog::SetModalHook([&](CDialog& d) {
    CMenu* menu = dlg.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    std::vector<UINT_PTR> ids;
    for (const CMenu::Item& item : menu->Items()) ids.push_back(item.id);
    // The order counts too; the 0 is the separator above Close.
    EXPECT_EQ(ids,
              (std::vector<UINT_PTR>{SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, 0, SC_CLOSE}));
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

// What the X server shows, as a screenshot of the root window (reading the screen back through
// wxWidgets is unreliable on GTK 3).
wxImage Screenshot() {
  // import picks the file format by the extension, hence the added .png.
  const wxString file = wxFileName::CreateTempFileName("window-test") + ".png";
  // Without wxEXEC_NODISABLE the windows would be disabled, and so repainted, while import runs.
  wxExecute("import -window root " + file, wxEXEC_SYNC | wxEXEC_NODISABLE);
  wxImage image;
  // LoadFile needs a registered handler to decode PNG. The check keeps a second call from adding
  // another; wxImage takes ownership of the handler.
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  image.LoadFile(file, wxBITMAP_TYPE_PNG);
  wxRemoveFile(file);
  return image;
}

// The colour at a point of a window's client area, as "#RRGGBB".
wxString PixelAt(const wxImage& screen, wxWindow* w, int x, int y) {
  // The screenshot covers the whole root window, so screen coordinates serve directly as image
  // coordinates.
  const wxPoint at = w->ClientToScreen(wxPoint(x, y));
  return wxColour(screen.GetRed(at.x, at.y), screen.GetGreen(at.x, at.y), screen.GetBlue(at.x, at.y))
      .GetAsString(wxC2S_HTML_SYNTAX);
}

TEST_F(Window, ClientDcCopiesOnlyTheTouchedPixelsOntoTheControl) {
  CTestDlg dlg;
  bool drawn = false;
  CDialog::SetModalHook([&](CDialog&) {
    wxTheApp->CallAfter([&] {
      CWnd* canvas = dlg.GetDlgItem(IDC_CANVAS);
      wxWindow* w = canvas->GetWxWindow();
      // Let the control paint itself first: a paint after the drawing would cover it.
      int paints = 0;
      w->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++paints;
        event.Skip();
      });
      // Handles events for up to 500 rounds of 10 ms, about 5 s, until the first paint; the ten
      // rounds further down leave time for paints that follow it.
      for (int i = 0; i < 500 && paints == 0; ++i) {
        wxYield();
        wxMilliSleep(10);
      }
      ASSERT_GT(paints, 0);
      for (int i = 0; i < 10; ++i) {
        wxYield();
        wxMilliSleep(10);
      }
      CDC* dc = canvas->GetDC();
      CBrush green;
      green.CreateSolidBrush(RGB(119, 255, 0));
      dc->SelectObject(&green);
      // The box from 0 to 20 puts the centre at (10, 10) and the leftmost outline point at (0,
      // 10), both read below. The fill 119, 255, 0 is 77 FF 00 in hex, and (60, 40) lies outside
      // the box.
      dc->Ellipse(0, 0, 20, 20);
      canvas->ReleaseDC(dc);
      wxYield();
      const wxImage after = Screenshot();
      EXPECT_EQ(PixelAt(after, w, 10, 10), "#77FF00");
      EXPECT_EQ(PixelAt(after, w, 0, 10), "#000000");  // the pen
      // Untouched: the control's own background.
      EXPECT_EQ(PixelAt(after, w, 60, 40),
                w->GetParent()->GetBackgroundColour().GetAsString(wxC2S_HTML_SYNTAX));
      drawn = true;
      dlg.EndDialog(IDOK);
    });
  });
  dlg.DoModal();
  // A failed ASSERT leaves only the callback, not the test, so this flag shows that the checks ran
  // to the end.
  EXPECT_TRUE(drawn);
}

}  // namespace
