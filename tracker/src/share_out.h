// One part shared out between people: each cell goes to the seed it is nearest to along the part's
// surface, where a step costs one cell plus its depth change over `creaseDepth`, so the depth crease
// where two bodies touch is where their shares meet.
#pragma once

#include "tracker/src/depth_grid.h"
#include "tracker/src/parts.h"

#include <cstdint>
#include <vector>

namespace tracker {

// `owner` holds, on entry, a seed's number (1, 2, …) on its cells and 0 elsewhere in the part; on
// return every cell of the part that a seed reaches holds the nearest seed's number. `cost` is
// scratch. Both are grid-sized; cells outside the part are left alone.
void shareOutPart(const DepthGrid& grid, const std::vector<uint16_t>& labels, uint16_t label,
                  const Part& part, double creaseDepth, std::vector<uint32_t>& owner,
                  std::vector<float>& cost);

// Divides the part by `owner` (as shareOutPart leaves it, numbers 1 to `owners`): owner 1 and cells no
// seed reached keep the part's label, each further owner's cells get a new label, appended to `parts`.
void divideByOwner(int gridWidth, std::vector<uint16_t>& labels, uint16_t label, std::vector<Part>& parts,
                   const std::vector<uint32_t>& owner, uint32_t owners);

}  // namespace tracker
