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
  {
    const double calibrated =
        (placed.joints[index(Joint::Head)] - placed.joints[index(Joint::Neck)]).norm() - pose.headLonger;
    const double longer = pose.headLonger;
    const double past = longer < (settings.headLength[0] - 1) * calibrated
                            ? longer - (settings.headLength[0] - 1) * calibrated
                        : longer > (settings.headLength[1] - 1) * calibrated
                            ? longer - (settings.headLength[1] - 1) * calibrated
                            : 0.0;
    if (past != 0) {
      PoseRow row = PoseRow::Zero();
      row(kHeadLengthDof) = 1;
      equations.add(row, past, settings.lengthWeight);
    }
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
  // A segment's direction d (unit, world) turned by a small ε about the world's axes moves by ε × d,
  // so d · n changes by ε · (d × n).
  auto keepBelow = [&](const Vec3& d, const Vec3& n, double limit, int firstDof) {
    const double past = d.dot(n) - limit;
    if (past <= 0) return;
    PoseRow row = PoseRow::Zero();
    row.segment<3>(firstDof) = d.cross(n).transpose();
    equations.add(row, past, settings.angleWeight);
  };
  const Vec3 up = floor ? Vec3(floor->nx, floor->ny, floor->nz) : Vec3::UnitY();
  // The lower trunk's lean: its up axis stays within maxLean of the floor's upright.
  keepBelow(-placed.trunk.col(1), up, -std::cos(settings.maxLean), 3);
  const Mat3& t = placed.trunk;
  const Mat3& upper = placed.segment[static_cast<size_t>(BallJoint::Spine)];
  const int spine = ballDof(BallJoint::Spine);
  keepBelow(upper.col(1), -t.col(2), settings.spineBack, spine);
  keepBelow(upper.col(1), t.col(0), settings.spineSide, spine);
  keepBelow(upper.col(1), -t.col(0), settings.spineSide, spine);
  keepBelow(upper.col(0), t.col(2), settings.spineTwist, spine);
  keepBelow(upper.col(0), -t.col(2), settings.spineTwist, spine);
  keepBelow(upper.col(0), -t.col(0), 0, spine);  // not turned round
  for (const BallJoint hip : {BallJoint::LeftHip, BallJoint::RightHip}) {
    const Vec3 thigh = placed.segment[static_cast<size_t>(hip)] * Vec3(0, -1, 0);
    const Vec3 out = hip == BallJoint::LeftHip ? t.col(0) : Vec3(-t.col(0));
    const int dof = ballDof(hip);
    keepBelow(thigh, -t.col(2), settings.thighBack, dof);
    keepBelow(thigh, t.col(1), settings.thighUp, dof);
    keepBelow(thigh, out, settings.thighOut, dof);
    keepBelow(thigh, -out, settings.thighIn, dof);
    // The knee bends towards the back: the thigh's hinge axis stays near the trunk's sideways one.
    const Vec3 kneeAxis = placed.segment[static_cast<size_t>(hip)].col(0);
    keepBelow(kneeAxis, t.col(2), settings.thighTwist, dof);
    keepBelow(kneeAxis, -t.col(2), settings.thighTwist, dof);
    keepBelow(kneeAxis, -t.col(0), 0, dof);
  }
  if (!floor) return;
  for (const Joint foot : {Joint::LeftFoot, Joint::RightFoot}) {
    const double below = up.dot(placed.joints[index(foot)]) + floor->offset - settings.footHeight;
    if (below >= 0) continue;
    equations.add(up.transpose() * jacobians[index(foot)], below, settings.floorWeight);
  }
}

}  // namespace tracker
