// One user's share of a segmented frame: what calibration and skeleton fitting look at.
#pragma once

#include "tracker/src/depth_grid.h"
#include "tracker/src/floor_plane.h"

#include <cstdint>
#include <vector>

namespace tracker {

struct PersonView {
  const DepthGrid& grid;                   // the frame reduced (segmenter's grid)
  const std::vector<uint32_t>& userCells;  // user id of each grid cell, 0 none
  uint32_t user;
  const FloorPlane* floor;  // null when no floor is seen
};

}  // namespace tracker
