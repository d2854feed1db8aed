// The forest run over some of one person's grid cells: each cell's part distribution.
#pragma once

#include "tracker/src/body_parts/part_forest.h"
#include "tracker/src/person_view.h"

#include <vector>

namespace tracker {

// out[i] is the distribution of grid cell cells[i], one of the view's user's cells. `cutOut` is
// scratch, kept to reuse its storage.
void classifyCells(const PartForest& forest, const PersonView& view, const std::vector<int>& cells,
                   PersonDepth& cutOut, std::vector<PartDistribution>& out);

}  // namespace tracker
