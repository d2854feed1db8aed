// Users who meet in one part: two people walking past each other, one stepping up beside another,
// touch in the picture at depths the part edges cannot tell apart. Users that were apart last frame
// stay apart: the part is shared out between them, each cell to the user it is nearest to along the
// part's surface, starting from the cells that still show what each user showed there.
#pragma once

#include "tracker/src/depth_grid.h"
#include "tracker/src/parts.h"

#include <cstdint>
#include <vector>

namespace tracker {

struct MergedUserSettings {
  // A cell still shows last frame's user where its depth moved by no more than this (a person moves
  // about 50 mm a frame; someone passing in front changes it by far more).
  DepthTolerance sameSurface{120, 3};
  // A user takes part in sharing out a part with at least this many such cells in it.
  int minSeedCells = 12;
  // Two people stand apart: the users' cells in the part have centres at least this far apart,
  // across or in depth. Pieces of one body (legs, an arm) lie closer.
  double minApart = 250;  // mm
  // Cost of one step between neighbouring cells: one, plus the depth difference over this, so the
  // depth crease where two bodies touch is expensive to cross.
  double creaseDepth = 30;  // mm
};

// Last frame's users, as the segmenter kept them.
struct LastUsers {
  const std::vector<uint32_t>& userCells;  // user id of each grid cell, 0 none
  const std::vector<uint16_t>& depth;      // mm of each grid cell
};

// Splits, in place, each part in which two or more users of the last frame still show: the cells of
// each further user get a new label, appended to `parts`.
void splitMergedUsers(const DepthGrid& grid, const LastUsers& last, std::vector<uint16_t>& labels,
                      std::vector<Part>& parts, const MergedUserSettings& settings = {});

}  // namespace tracker
