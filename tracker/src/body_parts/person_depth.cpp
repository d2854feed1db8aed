/*
 * Finds the box around one owner's cells that have depth, then copies that owner's depths into it,
 * leaving everything else off the person.
 */
#include "tracker/src/body_parts/person_depth.h"

#include <algorithm>

namespace tracker {

void cutOutPerson(const DepthGrid& grid, const std::vector<uint32_t>& owners, uint32_t owner,
                  PersonDepth& out) {
  // The bounds start inside out so that the first cell found sets all four; `right` still at −1
  // means none was found.
  int left = grid.width, right = -1, top = grid.height, bottom = -1;
  for (int gy = 0; gy < grid.height; ++gy)
    for (int gx = 0; gx < grid.width; ++gx) {
      const size_t c = static_cast<size_t>(gy) * grid.width + gx;
      if (owners[c] != owner || grid.mm[c] == 0) continue;
      left = std::min(left, gx), right = std::max(right, gx);
      top = std::min(top, gy), bottom = std::max(bottom, gy);
    }
  if (right < 0) {
    out.reset(0, 0, 0, 0, grid.cellSizePerMm);
    return;
  }
  out.reset(left, top, right - left + 1, bottom - top + 1, grid.cellSizePerMm);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const size_t c = static_cast<size_t>(y + top) * grid.width + (x + left);
      // An owned cell without depth can lie inside the box; `set` turns its 0 into off-person
      // depth.
      if (owners[c] == owner) out.set(x, y, grid.mm[c]);
    }
}

}  // namespace tracker
