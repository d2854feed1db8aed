/*
 * Turns a pose into joint positions and segment orientations, differentiates those positions and
 * applies a solver's step back to the pose. Two tables describe the kinematic tree, and placing,
 * differentiating and stepping all read them, so a change to the tree belongs there. Turns are
 * unknowns about the world's axes while the pose stores rotations relative to the parent segment,
 * so `stepped` converts between the two using the body placed from the same pose. `aimLimb` works
 * the other way, from a wanted end position to a limb's rotations.
 */
#include "tracker/src/pose/pose.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>

namespace tracker {

namespace {

constexpr uint32_t bit(Joint j) { return 1u << index(j); }
constexpr int kRoot = -1;

// One row per ball joint: where it turns, which segment it hangs from (a ball joint's index, or the
// root) and which joints it moves.
struct BallRow {
  BallJoint ball;
  Joint centre;
  int parent;
  uint32_t moves;
};
constexpr uint32_t kLeftArm = bit(Joint::LeftElbow) | bit(Joint::LeftHand);
constexpr uint32_t kRightArm = bit(Joint::RightElbow) | bit(Joint::RightHand);
// Rows must follow the order of BallJoint, because `place` and `aimLimb` index the table by it.
// `moves` leaves out the centre itself, which a turn about it does not shift.
constexpr BallRow kBallRows[] = {
    {BallJoint::Spine, Joint::Torso, kRoot,
     bit(Joint::Neck) | bit(Joint::Head) | bit(Joint::LeftShoulder) | bit(Joint::RightShoulder) | kLeftArm |
         kRightArm},
    {BallJoint::Neck, Joint::Neck, static_cast<int>(BallJoint::Spine), bit(Joint::Head)},
    {BallJoint::LeftShoulder, Joint::LeftShoulder, static_cast<int>(BallJoint::Spine), kLeftArm},
    {BallJoint::RightShoulder, Joint::RightShoulder, static_cast<int>(BallJoint::Spine), kRightArm},
    {BallJoint::LeftHip, Joint::LeftHip, kRoot, bit(Joint::LeftKnee) | bit(Joint::LeftFoot)},
    {BallJoint::RightHip, Joint::RightHip, kRoot, bit(Joint::RightKnee) | bit(Joint::RightFoot)},
};
static_assert(std::size(kBallRows) == kBallJoints);

// One row per hinge: where it turns, the segment it hangs from, its axis in that segment's frame
// (a positive angle bends the elbow forward and the knee back), and the joint it moves.
struct HingeRow {
  Hinge hinge;
  Joint centre;
  BallJoint parent;
  double axisX;
  Joint moves;
};
// Same order as Hinge, for `aimLimb` and `footMiddle`. With axis -1, a right angle turns the
// hanging forearm (0, -1, 0) to (0, 0, 1), forward.
constexpr HingeRow kHingeRows[] = {
    {Hinge::LeftElbow, Joint::LeftElbow, BallJoint::LeftShoulder, -1, Joint::LeftHand},
    {Hinge::RightElbow, Joint::RightElbow, BallJoint::RightShoulder, -1, Joint::RightHand},
    {Hinge::LeftKnee, Joint::LeftKnee, BallJoint::LeftHip, 1, Joint::LeftFoot},
    {Hinge::RightKnee, Joint::RightKnee, BallJoint::RightHip, 1, Joint::RightFoot},
};
static_assert(std::size(kHingeRows) == kHinges);

Mat3 aboutX(double angle) { return Eigen::AngleAxisd(angle, Vec3::UnitX()).toRotationMatrix(); }

Mat3 turn(const Vec3& rotationVector) {
  const double angle = rotationVector.norm();
  // A zero vector has no axis, and dividing by its length would give NaN.
  if (angle < 1e-12) return Mat3::Identity();
  return Eigen::AngleAxisd(angle, rotationVector / angle).toRotationMatrix();
}

const Mat3& parentOf(const PlacedBody& placed, int parent) {
  return parent == kRoot ? placed.trunk : placed.segment[static_cast<size_t>(parent)];
}

}  // namespace

PlacedBody place(const BodyProportions& body, const Pose& pose) {
  PlacedBody out;
  auto& j = out.joints;
  auto& seg = out.segment;
  const auto ball = [&](BallJoint b) { return static_cast<size_t>(b); };
  const auto hinge = [&](Hinge h) { return static_cast<size_t>(h); };
  const Vec3 down(0, -1, 0);

  out.trunk = pose.trunk;
  j[index(Joint::Torso)] = pose.torso;
  j[index(Joint::LeftHip)] = pose.torso + out.trunk * trunkOffset(body, Joint::LeftHip);
  j[index(Joint::RightHip)] = pose.torso + out.trunk * trunkOffset(body, Joint::RightHip);

  seg[ball(BallJoint::Spine)] = out.trunk * pose.ball[ball(BallJoint::Spine)];
  const Mat3& upper = seg[ball(BallJoint::Spine)];
  j[index(Joint::Neck)] = pose.torso + upper * trunkOffset(body, Joint::Neck);
  j[index(Joint::LeftShoulder)] = pose.torso + upper * trunkOffset(body, Joint::LeftShoulder);
  j[index(Joint::RightShoulder)] = pose.torso + upper * trunkOffset(body, Joint::RightShoulder);

  seg[ball(BallJoint::Neck)] = upper * pose.ball[ball(BallJoint::Neck)];
  j[index(Joint::Head)] =
      j[index(Joint::Neck)] + seg[ball(BallJoint::Neck)] * Vec3(0, body.headToNeck + pose.headLonger, 0);

  // The trunk, the upper trunk and the shoulder and hip joints must be set by now: `parentOf` and
  // `root` read them from the half-filled result.
  for (const HingeRow& row : kHingeRows) {
    const size_t b = ball(row.parent);
    const BallRow& parentRow = kBallRows[b];
    const bool arm = row.hinge == Hinge::LeftElbow || row.hinge == Hinge::RightElbow;
    seg[b] = parentOf(out, parentRow.parent) * pose.ball[b];
    const Vec3& root = j[index(parentRow.centre)];
    j[index(row.centre)] = root + seg[b] * down * (arm ? body.upperArm : body.thigh);
    out.lowerSegment[hinge(row.hinge)] = seg[b] * aboutX(row.axisX * pose.hinge[hinge(row.hinge)]);
    j[index(row.moves)] =
        j[index(row.centre)] + out.lowerSegment[hinge(row.hinge)] * down * (arm ? body.forearm : body.shin);
  }
  return out;
}

// A small turn about a world axis through a centre moves a joint by axis × (joint - centre). A
// joint 300 mm straight below the centre moves 300 mm per radian along X when turned about Z.
// Columns of unknowns that do not move the joint stay zero.
void jointJacobians(const PlacedBody& placed, JointJacobians& out) {
  const auto& j = placed.joints;
  for (int k = 0; k < kJoints; ++k) {
    out[k].setZero();
    out[k].block<3, 3>(0, 0).setIdentity();
    for (int a = 0; a < 3; ++a) out[k].col(3 + a) = Vec3::Unit(a).cross(j[k] - j[index(Joint::Torso)]);
  }
  for (const BallRow& row : kBallRows) {
    const Vec3& centre = j[index(row.centre)];
    const int first = ballDof(row.ball);
    for (int k = 0; k < kJoints; ++k) {
      if ((row.moves & (1u << k)) == 0) continue;
      for (int a = 0; a < 3; ++a) out[k].col(first + a) = Vec3::Unit(a).cross(j[k] - centre);
    }
  }
  for (const HingeRow& row : kHingeRows) {
    const Vec3 axis = placed.segment[static_cast<size_t>(row.parent)] * Vec3(row.axisX, 0, 0);
    out[index(row.moves)].col(hingeDof(row.hinge)) = axis.cross(j[index(row.moves)] - j[index(row.centre)]);
  }
  out[index(Joint::Head)].col(kHeadLengthDof) = placed.segment[static_cast<size_t>(BallJoint::Neck)].col(1);
}

uint32_t unknownsMoving(Joint joint) {
  const int k = index(joint);
  // Must name the same columns `jointJacobians` fills, or a sparse sum would drop derivatives. The
  // left hand gets the root's 6, the spine's 3, the shoulder's 3 and the elbow's 1: 13 bits.
  uint32_t mask = (1u << 6) - 1;  // the root moves everything
  for (const BallRow& row : kBallRows)
    if ((row.moves & (1u << k)) != 0) mask |= 7u << ballDof(row.ball);
  for (const HingeRow& row : kHingeRows)
    if (row.moves == joint) mask |= 1u << hingeDof(row.hinge);
  if (joint == Joint::Head) mask |= 1u << kHeadLengthDof;
  return mask;
}

Pose stepped(const Pose& pose, const PlacedBody& placed, const PoseVector& step) {
  Pose out = pose;
  out.torso += step.segment<3>(0);
  out.trunk = turn(step.segment<3>(3)) * pose.trunk;
  for (const BallRow& row : kBallRows) {
    const size_t b = static_cast<size_t>(row.ball);
    const Mat3& parent = parentOf(placed, row.parent);
    // The turn is in world axes but the stored rotation is in the parent's, so it is carried over
    // by the parent's orientation before the step; the transpose is the inverse of a rotation.
    // `placed` must therefore come from `pose`. The root's turn is not repeated here, since
    // children inherit it through `place`.
    out.ball[b] = parent.transpose() * turn(step.segment<3>(ballDof(row.ball))) * parent * pose.ball[b];
  }
  for (const HingeRow& row : kHingeRows)
    out.hinge[static_cast<size_t>(row.hinge)] += step(hingeDof(row.hinge));
  out.headLonger += step(kHeadLengthDof);
  return out;
}

BodyCapsules bodyFitCapsules(const BodyProportions& body) {
  const auto tracker = bodyCapsules(body);
  BodyCapsules out;
  std::copy(tracker.begin(), tracker.end(), out.begin());
  // As thick as the collar bones' capsules; part of the trunk.
  double collar = 0;
  for (const Capsule& c : tracker)
    if (c.a == Joint::Neck && c.b == Joint::LeftShoulder) collar = c.radius;
  // The neck takes the last slot, so the copied capsules keep their indices. Its radius stays 0 if
  // no capsule joins the neck to the left shoulder.
  out[kCapsules] = {Joint::Neck, Joint::Head, collar, -1, 0};
  return out;
}

Pose aimLimb(const BodyProportions& body, const Pose& pose, const Limb& limb, const Vec3& target) {
  const PlacedBody placed = place(body, pose);
  const BallRow& ballRow = kBallRows[static_cast<size_t>(limb.ball)];
  const HingeRow& hingeRow = kHingeRows[static_cast<size_t>(limb.hinge)];
  const bool arm = limb.hinge == Hinge::LeftElbow || limb.hinge == Hinge::RightElbow;
  const double upper = arm ? body.upperArm : body.thigh, lower = arm ? body.forearm : body.shin;
  const Vec3& root = placed.joints[index(ballRow.centre)];
  const Mat3& parent = parentOf(placed, ballRow.parent);
  Vec3 towards = target - root;
  // Keeps the limb 1 mm short of fully straight or folded: bones of 300 and 250 reach from 51 to
  // 549. A farther target is only pointed at.
  const double reach = std::clamp(towards.norm(), std::abs(upper - lower) + 1.0, upper + lower - 1.0);
  if (towards.norm() < 1e-6) return pose;
  towards.normalize();
  // The middle joint lies off the line to the target: an elbow down and back, a knee forward.
  const Vec3 up = parent.col(1), forward = parent.col(2);
  Vec3 away = arm ? Vec3(-up - forward * 0.5) : Vec3(forward);
  // Only the part square to the line to the target is kept; if nothing is left, any perpendicular
  // will do.
  away -= towards * away.dot(towards);
  if (away.norm() < 1e-6) away = towards.unitOrthogonal();
  away.normalize();
  // Law of cosines for the angle at the root: with both bones and the reach at 300 it gives 0.5,
  // so the upper bone stands 60° off the line and the limb bends by 120°.
  const double cosAt =
      std::clamp((upper * upper + reach * reach - lower * lower) / (2 * upper * reach), -1.0, 1.0);
  const Vec3 upperDir = cosAt * towards + std::sqrt(1 - cosAt * cosAt) * away;
  const Vec3 middle = root + upperDir * upper;
  const Vec3 lowerDir = (root + towards * reach - middle).normalized();
  // The hinge's angle, and its axis square to both bones, signed so that turning the upper bone's
  // direction by the angle about it gives the lower one.
  const double bend = std::acos(std::clamp(upperDir.dot(lowerDir), -1.0, 1.0));
  Vec3 axis = upperDir.cross(lowerDir);
  if (axis.norm() < 1e-9) axis = parent.col(0) * hingeRow.axisX;
  axis.normalize();
  // The segment's own x axis is the hinge's axis over its sign; y points back up the bone.
  Mat3 segment;
  segment.col(0) = axis * hingeRow.axisX;
  segment.col(1) = -upperDir;
  segment.col(2) = segment.col(0).cross(segment.col(1));
  Pose out = pose;
  // Undoes the parent's orientation that `place` multiplies in, so placing the result gives this
  // segment back.
  out.ball[static_cast<size_t>(limb.ball)] = parent.transpose() * segment;
  out.hinge[static_cast<size_t>(limb.hinge)] = bend;
  return out;
}

Vec3 footMiddle(const PlacedBody& placed, Hinge knee, double ahead) {
  const HingeRow& row = kHingeRows[static_cast<size_t>(knee)];
  return placed.joints[index(row.moves)] + ahead * placed.lowerSegment[static_cast<size_t>(knee)].col(2);
}

// The trace is 1 + 2 cos(angle), so a trace of 1 means 90°. Rounding can push the cosine just past
// ±1, where acos gives NaN.
double rotationAngle(const Mat3& r) { return std::acos(std::clamp((r.trace() - 1) / 2, -1.0, 1.0)); }

}  // namespace tracker
