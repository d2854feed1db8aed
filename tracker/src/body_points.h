// One user's grid cells as real-world points.
#pragma once

#include "tracker/src/body_model.h"
#include "tracker/src/person_view.h"

#include <vector>

namespace tracker {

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
