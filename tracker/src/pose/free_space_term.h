// Free-space term: the body stands nowhere the sensor sees through. Points on the model's surface
// facing the sensor are projected into the picture; where one falls on a cell that is not the
// user's and the sensor sees farther there (the room behind), it is pulled towards the user's
// outline by its distance from it; where it falls on the user but the measured surface lies
// farther than the point by more than the noise, it is pushed back onto it. Off the picture, or
// behind something nearer, nothing is known and nothing pulls.
#pragma once

#include "tracker/src/pose/normal_equations.h"
#include "tracker/src/pose/silhouette.h"

#include <array>

namespace tracker {

struct FreeSpaceTermSettings {
  double weight = 1;       // per surface point, on residuals in mm
  double huber = 30;       // mm
  double seeThrough = 60;  // mm: a measured surface this far behind the model's counts as seen through
  // Surface points per capsule: along its axis (at these shares of its length), and around it (the
  // point nearest the sensor and one each side at this angle).
  std::array<double, 3> along = {0.2, 0.5, 0.8};
  double aside = 1.0;  // rad
};

void addFreeSpaceTerm(const PlacedBody& placed, const JointJacobians& jacobians, const BodyCapsules& capsules,
                      const Silhouette& silhouette, const FreeSpaceTermSettings& settings,
                      NormalEquations& equations);

}  // namespace tracker
