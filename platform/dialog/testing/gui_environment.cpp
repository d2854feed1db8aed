// Starts wxWidgets' GUI for a GoogleTest program, as the layer's entry point does for a program.
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include "dialog_testing/gui.h"

namespace {

class GuiApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("GDK_BACKEND", "x11", 1);
    wxApp::SetInstance(new GuiApp);
    static int argc = 1;
    static char name[] = "gui-test";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "no X display (run under xvfb-run)";
    ASSERT_TRUE(wxTheApp->CallOnInit());
  }
  void TearDown() override {
    wxTheApp->OnExit();
    wxEntryCleanup();
  }
};

const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace
