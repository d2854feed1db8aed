/*
 * Gives the cells of a part that holds no user the id of a user close by in picture and depth. One
 * pass marks the parts that have a user, a second seeks an owner for the others, and a third
 * writes the owners into userCells.
 */
#include "tracker/src/loose_parts.h"

#include <algorithm>
#include <cstdlib>

namespace tracker {

void attachLooseParts(const DepthGrid& grid, const std::vector<uint16_t>& partLabels, size_t partCount,
                      std::vector<uint32_t>& userCells, const LoosePartSettings& s) {
  const int w = grid.width, h = grid.height;
  std::vector<uint32_t> owner(partCount + 1, 0);
  std::vector<uint8_t> hasUser(partCount + 1, 0);
  // Label 0 means no part, so slot 0 stays 0; labels must not exceed partCount.
  for (size_t c = 0; c < partLabels.size(); ++c)
    if (partLabels[c] && userCells[c]) hasUser[partLabels[c]] = 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t c = static_cast<size_t>(y) * w + x;
      const uint16_t part = partLabels[c];
      if (!part || hasUser[part] || owner[part]) continue;
      for (int dy = -s.reach; dy <= s.reach && !owner[part]; ++dy)
        for (int dx = -s.reach; dx <= s.reach; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          const size_t n = static_cast<size_t>(ny) * w + nx;
          // hasUser is not updated during the scan, so a loose part never joins through another
          // loose part. The first match in scan order wins, not the closest.
          if (userCells[n] && hasUser[partLabels[n]] && std::abs(grid.mm[n] - grid.mm[c]) <= s.maxDepthStep) {
            owner[part] = userCells[n];
            break;
          }
        }
    }
  for (size_t c = 0; c < partLabels.size(); ++c)
    if (partLabels[c] && owner[partLabels[c]]) userCells[c] = owner[partLabels[c]];
}

}  // namespace tracker
