/*
 * Places the body once and passes it through the terms, which add to whatever `equations` already
 * holds, so a fresh sum needs `clear` first.
 */
#include "tracker/src/pose/pose_objective.h"

namespace tracker {

void PoseObjective::evaluate(const Pose& pose, NormalEquations& equations) const {
  const PlacedBody placed = place(body, pose);
  JointJacobians jacobians;
  // Otherwise the matrices stay unset, and the cost must not depend on them.
  if (equations.withDerivatives) jointJacobians(placed, jacobians);
  addDataTerm(placed, jacobians, capsules, matched, points, pointParts, settings.data, equations);
  if (silhouette != nullptr)
    addFreeSpaceTerm(placed, jacobians, capsules, *silhouette, settings.freeSpace, equations);
  if (predicted) addTimeTerm(placed, jacobians, *predicted, settings.time, equations);
  addLimitsTerm(pose, placed, jacobians, floor, settings.limits, equations);
  addCollisionTerm(placed, jacobians, capsules, settings.collision, equations);
}

}  // namespace tracker
