// People side by side, touching, form one part: split a part whose top shows two heads apart (round
// tops), each with a body below it, into two along the lowest point of the top between them. A person shorter
// than the shoulders beside them leaves no low point between the heads: their head shows by the drop
// to their own shoulder on the far side, and the part is shared out between the two heads along its
// surface.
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
  // The shorter person's head: the highest point within `headHalfWidth` across, rounded, with a point at
  // least `minDip` lower (the shoulder) between `headHalfWidth` and `shoulderReach` across on its far side.
  double headHalfWidth = 110;  // mm
  double headRound = 15;       // mm: how much lower the head's top is from roundFrom × headHalfWidth out
  double roundFrom = 0.7;      // (the tops of grid columns step by a cell's height)
  double shoulderReach = 350;  // mm
  // Rounded and with a shoulder, a narrower top is still a head: a child's is 120 mm in that band.
  double minShorterHeadWidth = 100;  // mm
  double axisHalfWidth = 60;         // mm: the strip under each head that seeds its share
  double aboveHead = 50;             // mm: higher than this above the shorter one's head is the taller one
  double maxFootGap = 300;           // mm: each share reaches down to within this of the whole's lowest point
  double creaseDepth = 30;           // mm: see shareOutPart
};

// Splits such parts in place: the cells beyond the cut get a new label, appended to `parts`.
void splitSideBySide(const DepthGrid& grid, const std::optional<FloorPlane>& floor,
                     std::vector<uint16_t>& labels, std::vector<Part>& parts,
                     const SideBySideSettings& settings = {});

}  // namespace tracker
