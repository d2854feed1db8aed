#include "tracker/src/pose/body_girth.h"

#include "tracker/src/pose/pose_solver.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tracker {

void BodyGirth::learn(PoseObjective& objective, const Pose& pose) {
  if (!learning()) return;
  double best = girth_, bestCost = std::numeric_limits<double>::infinity();
  const int steps = static_cast<int>(std::lround((settings_.max - settings_.min) / settings_.step));
  for (int i = 0; i <= steps; ++i) {
    const double girth = settings_.min + i * settings_.step;
    objective.capsules = scaled(girth);
    // The pose was fitted with the last girth: a thicker body stands farther back, so the body is
    // let move as one piece before its cost counts.
    const PoseSolution moved = solvePose(objective, pose, settings_.rootSteps, FreeUnknowns::RootOnly);
    if (moved.cost < bestCost) bestCost = moved.cost, best = girth;
  }
  seen_.push_back(best);
  std::vector<double> sorted = seen_;
  const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
  std::nth_element(sorted.begin(), middle, sorted.end());
  girth_ = *middle;
  objective.capsules = scaled(girth_);
}

BodyCapsules BodyGirth::scaled(double girth) const {
  BodyCapsules out = byHeight_;
  for (Capsule& c : out)
    if (c.a != Joint::Head || c.b != Joint::Head) c.radius *= girth;
  return out;
}

}  // namespace tracker
