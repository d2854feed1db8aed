/*
 * Collects the user's cells that have depth, in row order, with lookups both ways between cell and
 * point, and searches those points by distance.
 */
#include "tracker/src/body_points.h"

#include <algorithm>

namespace tracker {

void BodyPoints::gather(const PersonView& view) {
  points.clear();
  cells.clear();
  gridWidth = view.grid.width;
  // Refilled whole on every call, so no index from an earlier frame survives.
  pointAt.assign(view.grid.mm.size(), -1);
  for (int gy = 0; gy < view.grid.height; ++gy)
    for (int gx = 0; gx < view.grid.width; ++gx) {
      const int c = gy * view.grid.width + gx;
      if (view.userCells[c] != view.user || view.grid.mm[c] == 0) continue;
      // Taken before the push, so the size is the index the new point is about to get.
      pointAt[c] = static_cast<int>(points.size());
      points.push_back(toVec(view.grid.point(gx, gy)));
      cells.push_back(c);
    }
}

int BodyPoints::nearest(const Vec3& p) const {
  int best = -1;
  double bestDistance = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const double d = (points[i] - p).squaredNorm();
    // The first point is taken whatever its distance; on a tie the lower index stays.
    if (best < 0 || d < bestDistance) best = static_cast<int>(i), bestDistance = d;
  }
  return best;
}

}  // namespace tracker
