// The main dialog and the About box on a real X display (the test runs under xvfb-run), with the
// fake tracking library found as libposewire.so on LD_LIBRARY_PATH.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "AboutDlg.h"
#include "dialog_testing/gui.h"
#include "dialog_testing/images.h"
#include "fake_control.h"
#include "poseviewDlg.h"
#include "resource.h"

using fake_posewire::Calls;
using fake_posewire::QueuedFrames;
using Strings = std::vector<std::string>;

namespace {

CWinApp app;

// What one released device context showed.
struct Drawing {
  int width;
  int height;
  std::string art;
};

class MainDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_posewire::Reset();
    CWnd::SetReleaseDCObserver([this](CWnd&, const CDC& dc) {
      drawings.push_back({dc.Width(), dc.Height(), dialog_testing::AsciiArt(dc)});
    });
  }
  void TearDown() override {
    CDialog::SetModalHook(nullptr);
    CWnd::SetReleaseDCObserver(nullptr);
  }
  // Runs the event loop until `done` or about 3 s have passed.
  static void RunUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 300 && !done(); ++i) {
      wxYield();
      wxMilliSleep(10);
    }
  }
  std::vector<Drawing> drawings;
};

// A black canvas with one dot at its centre, as the view must draw it.
std::string CentreDot(int w, int h) {
  CDC dc(w, h, RGB(0, 0, 0));
  CBrush black;
  black.CreateSolidBrush(RGB(0, 0, 0));
  dc.SelectObject(&black);
  dc.Rectangle(0, 0, w, h);
  CBrush green;
  green.CreateSolidBrush(RGB(119, 255, 0));
  dc.SelectObject(&green);
  const double cx = w * 0.5;
  const double cy = h * 0.5;
  dc.Ellipse(static_cast<int>(std::trunc(cx - 5)), static_cast<int>(std::trunc(cy - 5)),
             static_cast<int>(std::trunc(cx + 5)), static_cast<int>(std::trunc(cy + 5)));
  return dialog_testing::AsciiArt(dc);
}

TEST_F(MainDialog, SystemMenuGetsTheAboutItemUnlessItsStringIsEmpty) {
  struct Case {
    const wchar_t* text;
    bool aboutItem;
  } cases[] = {{L"关于 poseview(&A)...", true}, {L"", false}};
  for (const Case& c : cases) {
    dialog::ReplaceString(IDS_ABOUTBOX, c.text);
    std::vector<CMenu::Item> items;
    CDialog::SetModalHook([&](CDialog& d) {
      items = d.GetSystemMenu(FALSE)->Items();
      d.EndDialog(IDOK);
    });
    CposeviewDlg dlg;
    dlg.DoModal();
    ASSERT_GE(items.size(), 2u);
    if (c.aboutItem) {
      EXPECT_EQ(items[items.size() - 3].id, static_cast<UINT_PTR>(SC_CLOSE));
      EXPECT_EQ(items[items.size() - 2].flags, MF_SEPARATOR);
      EXPECT_EQ(items.back().id, static_cast<UINT_PTR>(IDM_ABOUTBOX));
      EXPECT_EQ(items.back().text, L"关于 poseview(&A)...");
    } else {
      // The window's own menu, ending with Close.
      EXPECT_EQ(items.back().id, static_cast<UINT_PTR>(SC_CLOSE));
    }
  }
  dialog::ReplaceString(IDS_ABOUTBOX, L"关于 poseview(&A)...");
}

TEST_F(MainDialog, SystemCommands0x10To0x1FOpenTheAboutBoxWhileTheTimerGoesOn) {
  int abouts = 0;
  size_t drawingsWhileAbout = 0;
  CposeviewDlg* main = nullptr;
  CDialog::SetModalHook([&](CDialog& d) {
    if (d.GetTemplateId() == IDD_ABOUTBOX) {
      ++abouts;
      auto* w = static_cast<wxDialog*>(d.GetWxWindow());
      EXPECT_EQ(w->GetTitle(), L"关于 poseview");
      EXPECT_NE(w->FindWindow(IDOK), nullptr);
      if (abouts > 1) {
        d.EndDialog(IDOK);
        return;
      }
      // The first time, stay open until the main dialog's timer has drawn a frame.
      wxTheApp->CallAfter([&] {
        QueuedFrames().push_back({});
        const size_t before = drawings.size();
        RunUntil([&] { return drawings.size() > before; });
        drawingsWhileAbout = drawings.size() - before;
        d.EndDialog(IDOK);
      });
      return;
    }
    main = static_cast<CposeviewDlg*>(&d);
    wxTheApp->CallAfter([&] {
      for (UINT command : {0x0010u, 0x0011u, 0x0018u, 0x001Fu}) main->SendMessage(WM_SYSCOMMAND, command);
      EXPECT_EQ(abouts, 4);
      for (UINT command : {0x0000u, 0x000Fu, 0x0020u, 0x0100u, static_cast<unsigned>(SC_MAXIMIZE)}) {
        main->SendMessage(WM_SYSCOMMAND, command);
      }
      EXPECT_EQ(abouts, 4);
      main->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    });
  });
  {
    CposeviewDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(drawingsWhileAbout, 1u);
  }
  ASSERT_GE(Calls().size(), 3u);
  EXPECT_EQ(Calls().front(), "init");
  EXPECT_EQ(Strings(Calls().end() - 2, Calls().end()), (Strings{"uninit", "unload"}));
}

TEST_F(MainDialog, TimerOneDrawsEachNewFrameAndNothingElseDoes) {
  CposeviewDlg dlg;
  CDialog::SetModalHook([&](CDialog& d) {
    // Ticks are sent by hand from here on.
    d.KillTimer(1);
    wxTheApp->CallAfter([&] {
      CRect canvas;
      d.GetDlgItem(IDC_SKELETON)->GetClientRect(&canvas);
      // The first two frames of a freshly loaded library are all zeros.
      QueuedFrames().push_back({});
      QueuedFrames().push_back({});

      for (UINT_PTR other : {0u, 2u, 1000u}) d.SendMessage(WM_TIMER, other);
      EXPECT_TRUE(drawings.empty());
      EXPECT_EQ(QueuedFrames().size(), 2u);

      d.SendMessage(WM_TIMER, 1);
      d.SendMessage(WM_TIMER, 1);
      // No new frame: the canvas is left alone.
      d.SendMessage(WM_TIMER, 1);
      ASSERT_EQ(drawings.size(), 2u);
      for (const Drawing& drawing : drawings) {
        EXPECT_EQ(drawing.width, canvas.Width());
        EXPECT_EQ(drawing.height, canvas.Height());
        EXPECT_EQ(drawing.art, CentreDot(canvas.Width(), canvas.Height()));
      }
      d.EndDialog(IDOK);
    });
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(Calls(), (Strings{"init", "copy", "copy", "copy"}));
}

// Minimised, the dialog paints its icon in a paint context, centred in the client area with the
// halving towards zero. A minimised window's client
// area is empty (0 x 0, as on Windows), so the icon's corner goes to ((0 - 32 + 1) / 2, ...) =
// (-15, -15), and the drawing is clipped away entirely.
TEST_F(MainDialog, MinimisedItPaintsItsIconCentredInTheClientArea) {
  struct Painted {
    bool iconic;
    int width, height;
    std::vector<CDC::IconDraw> icons;
  };
  std::vector<Painted> painted;
  CWnd::SetPaintDCObserver([&](CWnd& wnd, const CDC& dc) {
    painted.push_back({wnd.IsIconic() != FALSE, dc.Width(), dc.Height(), dc.IconDraws()});
  });
  CposeviewDlg dlg;
  CDialog::SetModalHook([&](CDialog& d) {
    d.KillTimer(1);
    wxTheApp->CallAfter([&] {
      auto* top = static_cast<wxTopLevelWindow*>(d.GetWxWindow());
      [&] {
        // Without a window manager nothing minimises a window: the toolkit is told the state.
        top->SetIconizeState(true);
        ASSERT_TRUE(d.IsIconic());
        top->Refresh();
        top->Update();
        RunUntil([&] { return !painted.empty(); });
        ASSERT_EQ(painted.size(), 1u);
        const Painted& p = painted.front();
        EXPECT_TRUE(p.iconic);
        EXPECT_EQ(p.width, 0);
        EXPECT_EQ(p.height, 0);
        ASSERT_EQ(p.icons.size(), 1u);
        EXPECT_EQ(p.icons[0].x, -15);
        EXPECT_EQ(p.icons[0].y, -15);
        EXPECT_EQ(p.icons[0].icon, AfxGetApp()->LoadIcon(IDR_MAINFRAME));
      }();
      top->SetIconizeState(false);
      d.EndDialog(IDOK);
    });
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  CWnd::SetPaintDCObserver(nullptr);
}

}  // namespace
