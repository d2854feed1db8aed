#include "tracker/src/background.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tracker {

void Background::classify(const DepthGrid& grid, std::vector<uint8_t>& foreground) const {
  const size_t n = grid.mm.size();
  foreground.assign(n, 0);
  const bool known = depth_.size() == n && userRowFar_.size() == static_cast<size_t>(grid.height);
  for (size_t i = 0; i < n; ++i) {
    const uint16_t z = grid.mm[i];
    if (!z) continue;
    const uint16_t b = known ? depth_[i] : 0;
    if (b == 0) {
      const uint16_t user = known ? userDepth_[i] : 0;
      // Behind the user here, but not behind the farthest of the users across this row: a part of
      // the body that was hidden behind another (a belly behind a hand), not the room.
      const uint16_t behind =
          user == 0 ? 0 : std::max(user, userRowFar_[i / static_cast<size_t>(grid.width)]);
      foreground[i] = user == 0 || z <= behind + settings_.inFront.at(behind) + settings_.uncovered;
    } else {
      foreground[i] = z < b - settings_.inFront.at(b);
    }
  }
}

void Background::learn(const DepthGrid& grid, const std::vector<uint8_t>& userCells,
                       const std::vector<uint8_t>& mayBePerson) {
  const size_t n = grid.mm.size();
  if (depth_.size() != n) {
    depth_.assign(n, 0);
    candidate_.assign(n, 0);
    age_.assign(n, 0);
    userDepth_.assign(n, 0);
  }
  userRowFar_.assign(static_cast<size_t>(grid.height), 0);
  for (size_t i = 0; i < n; ++i) {
    const uint16_t z = grid.mm[i];
    userDepth_[i] = userCells[i] ? z : 0;
    uint16_t& rowFar = userRowFar_[i / static_cast<size_t>(grid.width)];
    if (userCells[i]) rowFar = std::max(rowFar, z);
    if (!z || userCells[i]) {
      age_[i] = 0;
      continue;
    }
    uint16_t& b = depth_[i];
    const bool firstSight = b == 0;
    // Nothing known yet (unless it may be a person), or a farther surface revealed: that is the
    // background now.
    if ((firstSight && !mayBePerson[i]) || (!firstSight && z > b)) {
      b = z;
      age_[i] = 0;
      continue;
    }
    if (!firstSight && b - z <= settings_.inFront.at(b)) continue;  // the background itself, within noise
    // Something in front that is no user: learn it once it has stayed put.
    if (age_[i] && std::abs(int(z) - int(candidate_[i])) <= settings_.sameSurface.at(z)) {
      if (++age_[i] >= settings_.absorbFrames) {
        b = z;
        age_[i] = 0;
      }
    } else {
      candidate_[i] = z;
      age_[i] = 1;
    }
  }
}

}  // namespace tracker
