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
  // A missing user shows again in a part on the cells that show no user of last frame any more and
  // lie within this depth of where the missing user was last seen.
  double missingLayer = 250;  // mm
};

// A user out of view for a frame or a few: one walking behind someone, or swallowed by someone
// else's part the moment they showed again.
struct MissingUser {
  uint32_t id = 0;
  double depth = 0;  // mm: where their centre was last seen
};

// Last frame's users, as the segmenter kept them.
struct LastUsers {
  const std::vector<uint32_t>& userCells;  // user id of each grid cell, 0 none
  const std::vector<uint16_t>& depth;      // mm of each grid cell
  std::vector<MissingUser> missing = {};
};

// Splits, in place, each part in which two or more users of the last frame still show (or a user
// still shows and a missing user shows again): the cells of each further user get a new label,
// appended to `parts`.
void splitMergedUsers(const DepthGrid& grid, const LastUsers& last, std::vector<uint16_t>& labels,
                      std::vector<Part>& parts, const MergedUserSettings& settings = {});

}  // namespace tracker
