// The forest run over one person's points: each point's part distribution.
#pragma once

#include "tracker/src/body_parts/part_forest.h"
#include "tracker/src/body_points.h"
#include "tracker/src/person_view.h"

#include <vector>

namespace tracker {

// out[i] is points.points[i]'s distribution. `cutOut` is scratch, kept to reuse its storage.
void classifyPoints(const PartForest& forest, const PersonView& view, const BodyPoints& points,
                    PersonDepth& cutOut, std::vector<PartDistribution>& out);

}  // namespace tracker
