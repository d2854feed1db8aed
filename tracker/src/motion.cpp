/*
 * Remembers for each grid cell a reference depth and a count of frames since the cell last left
 * it. update() ages and resets the counts, so it should run once per frame; moved() then reads
 * them for one part, weighing cells by the surface they cover. forgetUnder() returns cells under
 * users to the unseen state.
 */
#include "tracker/src/motion.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace tracker {

void Motion::update(const DepthGrid& grid) {
  if (settled_.size() != grid.mm.size()) {
    settled_.assign(grid.mm.size(), 0);
    since_.assign(grid.mm.size(), std::numeric_limits<uint16_t>::max());  // never moved
  }
  for (size_t c = 0; c < grid.mm.size(); ++c) {
    const int z = grid.mm[c];
    // Stops at the largest value, which stands for never moved: one more step would wrap to 0 and
    // read as just moved.
    if (since_[c] < std::numeric_limits<uint16_t>::max()) ++since_[c];
    if (z == 0) continue;
    if (settled_[c] == 0) {
      settled_[c] = static_cast<uint16_t>(z);  // first seen: nothing to compare with yet
      continue;
    }
    // Compared with the settled depth, not last frame's, so slow drift adds up until it passes the
    // tolerance.
    if (std::abs(z - settled_[c]) > settings_.moved.at(z)) {
      settled_[c] = static_cast<uint16_t>(z);
      since_[c] = 0;
    }
  }
}

void Motion::forgetUnder(const std::vector<uint32_t>& userCells) {
  if (userCells.size() != settled_.size()) return;
  for (size_t c = 0; c < userCells.size(); ++c)
    if (userCells[c] != 0) {
      settled_[c] = 0;
      since_[c] = std::numeric_limits<uint16_t>::max();
    }
}

bool Motion::moved(const DepthGrid& grid, const std::vector<uint16_t>& labels, uint16_t label,
                   const Part& part) const {
  if (since_.size() != labels.size()) return false;
  double movedArea = 0, area = 0;
  const auto same = [&](int gx, int gy) {
    return gx >= 0 && gy >= 0 && gx < grid.width && gy < grid.height &&
           labels[static_cast<size_t>(gy) * grid.width + gx] == label;
  };
  for (int gy = part.minY; gy <= part.maxY; ++gy)
    for (int gx = part.minX; gx <= part.maxX; ++gx) {
      const size_t c = static_cast<size_t>(gy) * grid.width + gx;
      if (labels[c] != label) continue;
      const double cell = grid.cellSize(grid.mm[c]);
      area += cell * cell;
      // The outline flickers between the part and what lies behind it.
      if (!same(gx - 1, gy) || !same(gx + 1, gy) || !same(gx, gy - 1) || !same(gx, gy + 1)) continue;
      if (since_[c] <= settings_.memoryFrames) movedArea += cell * cell;
    }
  // The share is of the whole part, outline included; by default it outweighs the fixed area above
  // 300,000 mm² (6,000 / 0.02).
  return movedArea >= settings_.minMovedArea && movedArea >= settings_.minMovedShare * area;
}

}  // namespace tracker
