#include "tracker/src/body_parts/person_depth.h"

#include <algorithm>

namespace tracker {

void cutOutPerson(const DepthGrid& grid, const std::vector<uint32_t>& owners, uint32_t owner,
                  PersonDepth& out) {
  int left = grid.width, right = -1, top = grid.height, bottom = -1;
  for (int gy = 0; gy < grid.height; ++gy)
    for (int gx = 0; gx < grid.width; ++gx) {
      const size_t c = static_cast<size_t>(gy) * grid.width + gx;
      if (owners[c] != owner || grid.mm[c] == 0) continue;
      left = std::min(left, gx), right = std::max(right, gx);
      top = std::min(top, gy), bottom = std::max(bottom, gy);
    }
  out.cellSizePerMm = grid.cellSizePerMm;
  if (right < 0) {
    out.left = out.top = out.width = out.height = 0;
    out.mm.clear();
    return;
  }
  out.left = left, out.top = top;
  out.width = right - left + 1, out.height = bottom - top + 1;
  out.mm.assign(static_cast<size_t>(out.width) * out.height, 0);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const size_t c = static_cast<size_t>(y + top) * grid.width + (x + left);
      if (owners[c] == owner) out.mm[static_cast<size_t>(y) * out.width + x] = grid.mm[c];
    }
}

}  // namespace tracker
