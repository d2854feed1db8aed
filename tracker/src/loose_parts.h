// Limbs the depth edges cut off: an arm held beside the body, a hand reaching towards the sensor.
// A part that is no user of its own joins the user it touches in the picture when their depths
// where they touch are close.
#pragma once

#include "tracker/src/depth_grid.h"
#include "tracker/src/user_tracks.h"

#include <cstdint>
#include <vector>

namespace tracker {

struct LoosePartSettings {
  double maxDepthStep = 350;  // mm between the touching cells of the part and the user
  int reach = 2;              // cells: how far apart in the picture still counts as touching
};

// Gives each part without a user (userCells 0 on all its cells) the id of a user it touches.
void attachLooseParts(const DepthGrid& grid, const std::vector<uint16_t>& partLabels, size_t partCount,
                      std::vector<uint32_t>& userCells, const LoosePartSettings& settings = {});

}  // namespace tracker
