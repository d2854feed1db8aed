#include "tracker/src/pose/body_girth.h"

#include "tracker/src/pose/pose_solver.h"

#include <limits>

namespace tracker {

void BodyGirth::learn(PoseObjective& objective, const Pose& pose) {
  if (!learning()) return;
  ++frames_;
  double best = girth_, bestCost = std::numeric_limits<double>::infinity();
  // The girth so far first, so that a tie keeps it.
  for (const double girth : {girth_, girth_ - settings_.step, girth_ + settings_.step}) {
    if (girth < settings_.min - 1e-9 || girth > settings_.max + 1e-9) continue;
    objective.capsules = scaled(girth);
    // The pose was fitted with the girth so far: a thicker body stands farther back, so the body is
    // let move as one piece before its cost counts.
    const PoseSolution moved = solvePose(objective, pose, settings_.rootSteps, FreeUnknowns::RootOnly);
    if (moved.cost < bestCost) bestCost = moved.cost, best = girth;
  }
  girth_ = best;
  objective.capsules = scaled(girth_);
}

BodyCapsules BodyGirth::scaled(double girth) const {
  BodyCapsules out = byHeight_;
  for (Capsule& c : out)
    if (c.a != Joint::Head || c.b != Joint::Head) c.radius *= girth;
  return out;
}

}  // namespace tracker
