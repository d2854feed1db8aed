// People side by side, touching, form one part: split a part whose top shows two heads apart, each
// with a body below it, into two along the lowest point of the top between them.
#pragma once

#include "tracker/src/depth_grid.h"
#include "tracker/src/floor_plane.h"
#include "tracker/src/parts.h"

#include <optional>
#include <vector>

namespace tracker {

struct SideBySideSettings {
  double minPartWidth = 600;     // mm: narrower parts hold one person at most
  double minHeadDistance = 300;  // mm across between the two tops
  double minDip = 150;           // mm: the top between them lies this far below the lower of the two
  double minSideShare = 0.25;    // of the part's seen area on each side: a raised arm is not a person
  // Each side's top is a head: at least this wide (seen area / band depth) in a band this deep
  // below its highest point; a hand or a forearm is narrower.
  double headBand = 150;      // mm
  double minHeadWidth = 125;  // mm
};

// Splits such parts in place: the cells beyond the cut get a new label, appended to `parts`.
void splitSideBySide(const DepthGrid& grid, const std::optional<FloorPlane>& floor,
                     std::vector<uint16_t>& labels, std::vector<Part>& parts,
                     const SideBySideSettings& settings = {});

}  // namespace tracker
