// One user's grid cells as real-world points.
#pragma once

#include "tracker/src/body_model.h"
#include "tracker/src/person_view.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tracker {

// Taking every this-many-th of n points, the first kept, keeps at most `most` of them (at least 1).
inline size_t thinningStep(size_t n, size_t most) {
  most = std::max<size_t>(most, 1);
  return std::max<size_t>((n + most - 1) / most, 1);
}

struct BodyPoints {
  std::vector<Vec3> points;  // mm
  std::vector<int> cells;    // grid cell of each point
  std::vector<int> pointAt;  // grid cell -> point index, -1 for none (the grid's size)
  int gridWidth = 0;
  void gather(const PersonView& view);
  // Index of the point nearest to p (straight distance), -1 when there are none.
  int nearest(const Vec3& p) const;
};

}  // namespace tracker
