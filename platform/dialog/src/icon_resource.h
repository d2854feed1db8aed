// Inside the layer: what an icon resource holds (its images), and how the layer reads them.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <wx/iconbndl.h>
#include <wx/image.h>

#include "dialog/gdi.h"

struct IconResource {
  wxIconBundle bundle;
  std::map<int, wxImage> images;  // by edge length in pixels
};

namespace dialog {

// The size x size image of an icon as 0xAABBGGRR pixels, scaled from the nearest larger image when the
// icon has no image of that size. False for a null icon.
bool IconPixels(HICON icon, int size, std::vector<uint32_t>& rgba);

}  // namespace dialog

namespace dialog {
// The icon's images as wxWidgets hands them to a window; null for a null icon.
const wxIconBundle* IconBundle(HICON icon);
}  // namespace dialog
