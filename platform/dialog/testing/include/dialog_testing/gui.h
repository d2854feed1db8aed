// Linking dialog_gui_testing into a GoogleTest program starts wxWidgets' GUI (on the X display the
// test runs under) before the first test and shuts it down after the last.
#pragma once
