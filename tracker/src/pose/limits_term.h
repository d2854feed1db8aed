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
  double footHeight = 60;  // mm: the ankle (where the shin ends) above the floor at least
  // The head's distance from the neck, as a share of the calibrated one.
  double headLength[2] = {0.8, 1.4};
  double lengthWeight = 10;  // on residuals in mm
  // The lower trunk leans at most this far from the floor's upright (the rest of a bend is the
  // spine's).
  double maxLean = 1.0;  // rad
  // Where a thigh may point, in the lower trunk's frame, as the sine of how far past the side
  // (square to straight down) it may go: back, up to the front, out and in.
  double thighBack = 0.5, thighUp = 0.5, thighOut = 0.77, thighIn = 0.42;
  double thighTwist = 0.6;  // the knee's hinge axis turned towards the front or back
  // The upper trunk against the lower, as sines: bent back, bent sideways, and twisted (its sideways
  // axis turned towards the front or the back).
  double spineBack = 0.5, spineSide = 0.64, spineTwist = 0.7;
};

void addLimitsTerm(const Pose& pose, const PlacedBody& placed, const JointJacobians& jacobians,
                   const std::optional<FloorPlane>& floor, const LimitsTermSettings& settings,
                   NormalEquations& equations);

}  // namespace tracker
