/*
 * Turns a device context into something a test can compare: a picture checked against a PNG file,
 * or text with one character per pixel. The picture path copies the pixels into a wxImage, then
 * either rewrites the golden file or compares size and colours. An empty result means a match or a
 * rewritten file.
 */
#include "dialog_testing/images.h"

#include <cstdlib>
#include <sstream>

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

namespace dialog_testing {
namespace {

void EnsurePng() {
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
}

wxImage ToImage(const CDC& dc) {
  wxImage image(dc.Width(), dc.Height(), false);
  for (int y = 0; y < dc.Height(); ++y) {
    for (int x = 0; x < dc.Width(); ++x) {
      const COLORREF c = dc.GetPixel(x, y);
      image.SetRGB(x, y, GetRValue(c), GetGValue(c), GetBValue(c));
    }
  }
  return image;
}

}  // namespace

std::string CompareWithGolden(const CDC& dc, const std::string& golden, const std::string& actualDir) {
  EnsurePng();
  // Silences wxWidgets' own messages for this scope, so a failed load is reported only through the
  // returned text.
  wxLogNull quiet;
  const wxImage actual = ToImage(dc);
  const char* update = std::getenv("POSEWIRE_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    actual.SaveFile(golden, wxBITMAP_TYPE_PNG);
    return "";
  }
  wxImage expected;
  std::ostringstream problem;
  if (!expected.LoadFile(golden, wxBITMAP_TYPE_PNG)) {
    problem << "cannot read golden image " << golden;
  } else if (expected.GetWidth() != actual.GetWidth() || expected.GetHeight() != actual.GetHeight()) {
    problem << "size " << actual.GetWidth() << "x" << actual.GetHeight() << ", golden " << expected.GetWidth()
            << "x" << expected.GetHeight();
  } else {
    int differing = 0;
    for (int y = 0; y < actual.GetHeight(); ++y) {
      for (int x = 0; x < actual.GetWidth(); ++x) {
        // Alpha is left out of the comparison.
        if (actual.GetRed(x, y) == expected.GetRed(x, y) &&
            actual.GetGreen(x, y) == expected.GetGreen(x, y) &&
            actual.GetBlue(x, y) == expected.GetBlue(x, y)) {
          continue;
        }
        // Only the first position is kept; three mismatches starting at (4, 2) give "first
        // difference at (4, 2); 3 pixels differ".
        if (differing++ == 0) problem << "first difference at (" << x << ", " << y << ")";
      }
    }
    if (differing > 0) problem << "; " << differing << " pixels differ";
  }
  // Still zero when nothing was written, so a match saves no picture and returns an empty string.
  if (problem.tellp() > 0) {
    const std::string out = actualDir + "/" + wxFileName(golden).GetFullName().ToStdString();
    actual.SaveFile(out, wxBITMAP_TYPE_PNG);
    problem << " (actual picture: " << out << ")";
  }
  return problem.str();
}

std::string AsciiArt(const CDC& dc) {
  std::string art;
  for (int y = 0; y < dc.Height(); ++y) {
    for (int x = 0; x < dc.Width(); ++x) {
      // Tested before the colour, so an untouched pixel on a black background shows as '.' and not
      // as 'k'.
      if (!dc.IsTouched(x, y)) {
        art += '.';
        continue;
      }
      switch (dc.GetPixel(x, y)) {
        case RGB(0, 0, 0):
          art += 'k';
          break;
        case RGB(255, 255, 255):
          art += 'w';
          break;
        case RGB(119, 255, 0):
          art += 'G';
          break;
        case RGB(255, 0, 0):
          art += 'r';
          break;
        default:
          art += '?';
          break;
      }
    }
    art += '\n';
  }
  return art;
}

}  // namespace dialog_testing
