// Which parts of the picture have moved lately. A person moves within seconds (walking in,
// gesturing, shifting their weight); furniture, walls and door frames never do. Each grid cell keeps
// the depth it last settled at and how long ago it left it; a part has moved when enough of its
// inner cells (not its outline, where the sensor's edges flicker) left their depth lately.
#pragma once

#include "tracker/src/depth_grid.h"
#include "tracker/src/parts.h"

#include <cstdint>
#include <vector>

namespace tracker {

struct MotionSettings {
  // A cell has moved when its depth leaves the one it settled at by more than this: beyond the
  // sensor's noise and depth steps, within a body's sway or an arm's swing.
  DepthTolerance moved{40, 4};
  // Moving this long ago still counts.
  int memoryFrames = 90;  // frames (3 s at 30 fps)
  // A part has moved when its inner cells that moved cover this much (a hand's area) and this
  // share of it.
  double minMovedArea = 0.006e6;  // mm²
  double minMovedShare = 0.02;
};

class Motion {
 public:
  explicit Motion(MotionSettings settings = {}) : settings_(settings) {}

  // Takes this frame's grid.
  void update(const DepthGrid& grid);
  // Forgets what moved where a user now is: a person passing in front of a chair changes the depth
  // there, which is the person's movement, not the chair's. Cells are learned afresh once free.
  void forgetUnder(const std::vector<uint32_t>& userCells);
  // Whether the part labelled `label` (in `labels`, the grid's part labels) has moved lately.
  bool moved(const DepthGrid& grid, const std::vector<uint16_t>& labels, uint16_t label, const Part& part) const;
  void reset() { settled_.clear(), since_.clear(); }

 private:
  MotionSettings settings_;
  std::vector<uint16_t> settled_;  // mm, 0 before the cell had any depth
  std::vector<uint16_t> since_;    // frames since the cell last moved
};

}  // namespace tracker
