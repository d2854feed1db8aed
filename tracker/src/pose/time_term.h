// Time term: the body stays near the pose its last frames predict, joint by joint, so a frame with
// few points (a limb hidden, a fast swing) does not throw it anywhere.
#pragma once

#include "tracker/src/pose/normal_equations.h"

#include <array>

namespace tracker {

struct TimeTermSettings {
  double weight = 0.05;  // per joint and axis, on residuals in mm
};

void addTimeTerm(const PlacedBody& placed, const JointJacobians& jacobians,
                 const std::array<Vec3, kJoints>& predicted, const TimeTermSettings& settings,
                 NormalEquations& equations);

}  // namespace tracker
