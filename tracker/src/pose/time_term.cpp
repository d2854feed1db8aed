/*
 * Adds three residuals per joint, its x, y and z offsets from the predicted place, all with the
 * same weight.
 */
#include "tracker/src/pose/time_term.h"

namespace tracker {

void addTimeTerm(const PlacedBody& placed, const JointJacobians& jacobians,
                 const std::array<Vec3, kJoints>& predicted, const TimeTermSettings& settings,
                 NormalEquations& equations) {
  for (int k = 0; k < kJoints; ++k) {
    const Vec3 off = placed.joints[k] - predicted[k];
    for (int axis = 0; axis < 3; ++axis) {
      // Without derivatives the row is zero and jacobians is not read.
      const PoseRow row = equations.withDerivatives ? PoseRow(jacobians[k].row(axis)) : PoseRow::Zero();
      equations.add(row, off(axis), settings.weight);
    }
  }
}

}  // namespace tracker
