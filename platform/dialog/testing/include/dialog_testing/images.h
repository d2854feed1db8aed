// Test helpers for pictures drawn through a device context.
#pragma once

#include <string>

#include "dialog/gdi.h"

namespace dialog_testing {

// Compares the device context's pixels with the PNG file `golden` (untouched pixels count as the
// context's background). On a mismatch returns a description and writes the actual picture next to
// `actualDir`/<golden's file name>; with POSEWIRE_UPDATE_GOLDEN=1 in the environment it rewrites the
// golden file instead and passes.
std::string CompareWithGolden(const CDC& dc, const std::string& golden, const std::string& actualDir);

// One character per pixel, one line per row: '.' untouched, 'k' black, 'w' white, 'G' the viewer's
// green, 'r' red, '?' anything else. For small pictures whose expected form fits in a test.
std::string AsciiArt(const CDC& dc);

}  // namespace dialog_testing
