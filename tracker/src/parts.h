// Foreground cells joined into connected parts. Two neighbouring cells join only if their depths
// differ by less than a threshold that grows with z², like the sensor's depth step, so two people
// side by side or one behind the other stay apart wherever the depth shows a gap between them.
#pragma once

#include "tracker/src/depth_grid.h"

#include <cstdint>
#include <vector>

namespace tracker {

struct PartSettings {
  // Neighbouring cells join where their depths differ by no more than this.
  DepthTolerance edge{30, 6};
  int minCells = 12;  // cells: smaller parts are noise and are dropped at once
  // Parts at the same depth seen either side of something nearer (or of a hole: the shadow band),
  // left and right or above and below, are one body cut by an occluder: a person behind another,
  // or behind an arm or a table. Joined if their depths on the two sides of the gap differ by no
  // more than `occludedJoin`, something in the gap is nearer by more than `occluderInFront`, and
  // the gap is at most `maxOccluderWidth` wide.
  DepthTolerance occludedJoin{150, 6};
  DepthTolerance occluderInFront{30, 6};
  double maxOccluderWidth = 700;  // mm
};

struct Part {
  int cells = 0;
  int minX = 0, maxX = 0, minY = 0, maxY = 0;  // grid cells, inclusive
};

// `labels` gets 0 for no part and i + 1 for parts[i]; parts split by a nearer part are joined.
// Storage is reused between calls.
void findParts(const DepthGrid& grid, const std::vector<uint8_t>& foreground, std::vector<uint16_t>& labels,
               std::vector<Part>& parts, const PartSettings& settings = {});

}  // namespace tracker
