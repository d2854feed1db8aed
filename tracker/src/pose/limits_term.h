// Limits term: what a body cannot do. Elbows and knees bend one way only and not beyond folding;
// each ball joint turns at most so far from rest; the feet do not go through the floor. Each limit
// costs nothing inside it and grows with the square of how far it is passed.
#pragma once

#include "tracker/src/floor_plane.h"
#include "tracker/src/pose/normal_equations.h"

#include <array>
#include <optional>

namespace tracker {

struct LimitsTermSettings {
  double angleWeight = 3.3e5;  // on residuals in rad: 1° past a limit costs as a point 10 mm off
  double floorWeight = 10;     // on residuals in mm
  // Hinges, rad: from straight to folded.
  double hingeMin = 0;
  double hingeMax = 2.6;  // 150°
  // Ball joints, rad: the largest turn from rest.
  std::array<double, kBallJoints> ballMax = {1.75, 0.9, 3.0, 3.0, 2.3, 2.3};  // spine, neck, shoulders, hips
  double footHeight = 60;  // mm: the foot joint (the ankle) above the floor at least
};

void addLimitsTerm(const Pose& pose, const PlacedBody& placed, const JointJacobians& jacobians,
                   const std::optional<FloorPlane>& floor, const LimitsTermSettings& settings,
                   NormalEquations& equations);

}  // namespace tracker
