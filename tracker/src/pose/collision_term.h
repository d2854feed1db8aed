// Collision term: limbs do not pass through the trunk, nor legs through each other. Without it an
// arm whose points the trunk can explain is free to sink into the trunk and stay there. Each pair
// of capsules that overlaps costs the square of how deep they overlap.
#pragma once

#include "tracker/src/body_model.h"
#include "tracker/src/pose/normal_equations.h"

#include <array>

namespace tracker {

struct CollisionTermSettings {
  double weight = 4;  // on overlaps in mm
};

void addCollisionTerm(const PlacedBody& placed, const JointJacobians& jacobians, const BodyCapsules& capsules,
                      const CollisionTermSettings& settings, NormalEquations& equations);

}  // namespace tracker
