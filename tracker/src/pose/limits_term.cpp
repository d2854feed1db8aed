#include "tracker/src/pose/limits_term.h"

#include <Eigen/Geometry>

namespace tracker {

namespace {

// The segment a ball joint's rotation is measured against.
const Mat3& parentFrame(const PlacedBody& placed, BallJoint b) {
  switch (b) {
    case BallJoint::Neck:
    case BallJoint::LeftShoulder:
    case BallJoint::RightShoulder:
      return placed.segment[static_cast<size_t>(BallJoint::Spine)];
    default:
      return placed.trunk;
  }
}

}  // namespace

void addLimitsTerm(const Pose& pose, const PlacedBody& placed, const JointJacobians& jacobians,
                   const std::optional<FloorPlane>& floor, const LimitsTermSettings& settings,
                   NormalEquations& equations) {
  for (int h = 0; h < kHinges; ++h) {
    const double angle = pose.hinge[static_cast<size_t>(h)];
    const double past = angle < settings.hingeMin   ? angle - settings.hingeMin
                        : angle > settings.hingeMax ? angle - settings.hingeMax
                                                    : 0.0;
    if (past == 0) continue;
    PoseRow row = PoseRow::Zero();
    row(hingeDof(static_cast<Hinge>(h))) = 1;
    equations.add(row, past, settings.angleWeight);
  }
  for (int b = 0; b < kBallJoints; ++b) {
    const Eigen::AngleAxisd turn(pose.ball[static_cast<size_t>(b)]);
    const double past = turn.angle() - settings.ballMax[static_cast<size_t>(b)];
    if (past <= 0) continue;
    // A small turn ε of the segment about the world's axes changes the angle by the rotation's own
    // axis (in the world) · ε.
    PoseRow row = PoseRow::Zero();
    row.segment<3>(ballDof(static_cast<BallJoint>(b))) =
        (parentFrame(placed, static_cast<BallJoint>(b)) * turn.axis()).transpose();
    equations.add(row, past, settings.angleWeight);
  }
  if (!floor) return;
  const Vec3 up(floor->nx, floor->ny, floor->nz);
  for (const Joint foot : {Joint::LeftFoot, Joint::RightFoot}) {
    const double below = up.dot(placed.joints[index(foot)]) + floor->offset - settings.footHeight;
    if (below >= 0) continue;
    equations.add(up.transpose() * jacobians[index(foot)], below, settings.floorWeight);
  }
}

}  // namespace tracker
