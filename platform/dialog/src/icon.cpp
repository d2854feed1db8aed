/*
 * Serves the two users of a loaded icon: windows get its wxWidgets bundle, the rasteriser gets a
 * flat pixel array.
 */
#include <wx/image.h>

#include "icon_resource.h"

namespace dialog {

const wxIconBundle* IconBundle(HICON icon) { return icon != nullptr ? &icon->bundle : nullptr; }

bool IconPixels(HICON icon, int size, std::vector<uint32_t>& rgba) {
  if (icon == nullptr || icon->images.empty()) return false;
  auto it = icon->images.lower_bound(size);
  // A size above the largest image falls back to that largest one and is scaled up.
  if (it == icon->images.end()) --it;
  wxImage image = it->second;
  if (it->first != size) image = image.Scale(size, size, wxIMAGE_QUALITY_HIGH);
  rgba.assign(static_cast<size_t>(size) * size, 0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Images without alpha count as opaque.
      const uint32_t a = image.HasAlpha() ? image.GetAlpha(x, y) : 255u;
      rgba[static_cast<size_t>(y) * size + x] =
          image.GetRed(x, y) | (image.GetGreen(x, y) << 8) | (image.GetBlue(x, y) << 16) | (a << 24);
    }
  }
  return true;
}

}  // namespace dialog
