// The static scene (walls, furniture, floor) per grid cell, learned from the depth.
//
// A cell's background is the farthest surface seen there steadily while no user covered it. Anything
// clearly in front of it is foreground. Cells under a user are never learned, so a person who stands
// still (even from the first frame, even for minutes) stays foreground; a new object that stays put
// where no user is, is learned after `absorbFrames`. What is seen first is learned at once, unless it
// may be a person: then it waits as a new object does.
#pragma once

#include "tracker/src/depth_grid.h"

#include <cstdint>
#include <vector>

namespace tracker {

struct BackgroundSettings {
  // In front of the background by more than this: foreground.
  DepthTolerance inFront{30, 5};
  // A surface that stays in front of the background, outside any user, for this long is learned.
  int absorbFrames = 90;  // frames (3 s at 30 fps)
  // Within this of the waiting candidate's depth a surface counts as the same one.
  DepthTolerance sameSurface{40, 5};
  // Where a user stood and the background is not known yet, a depth this far (plus `inFront`)
  // behind the user there, and behind the farthest user cell of the same row, is the uncovered
  // background, not a body part.
  double uncovered = 200;  // mm
};

class Background {
 public:
  explicit Background(BackgroundSettings settings = {}) : settings_(settings) {}

  // Marks foreground cells (1) in `foreground`: valid cells in front of the background or where
  // none is known yet, except where a user stood in the last frame and the depth is now clearly
  // behind them: that is the background they uncovered.
  void classify(const DepthGrid& grid, std::vector<uint8_t>& foreground) const;
  // Learns from this frame: `userCells` (1 = covered by a user) are left alone. Cells marked in
  // `mayBePerson` (a part shaped enough like a person to be judged again) are not taken as
  // background at first sight: they are learned only once they have stayed put for `absorbFrames`,
  // so a person standing still from the first frame stays foreground long enough to be found.
  void learn(const DepthGrid& grid, const std::vector<uint8_t>& userCells,
             const std::vector<uint8_t>& mayBePerson);
  void reset() { depth_.clear(); }
  bool knows(size_t cell) const { return cell < depth_.size() && depth_[cell] != 0; }

 private:
  BackgroundSettings settings_;
  std::vector<uint16_t> depth_;       // mm, 0 = not known
  std::vector<uint16_t> candidate_;   // mm: the surface waiting to be learned
  std::vector<uint16_t> age_;         // frames the candidate has stayed
  std::vector<uint16_t> userDepth_;   // mm: a user's depth here in the last frame, 0 = no user
  std::vector<uint16_t> userRowFar_;  // mm: per row, the farthest user cell in the last frame
};

}  // namespace tracker
