// The articulated body the whole-body fit moves: the torso joint's place and the trunk's
// orientation, then one rotation per joint of the kinematic tree. Ball joints (spine, neck,
// shoulders, hips) turn freely about three axes; elbows and knees are hinges. Bone lengths come from
// the person's proportions, so the same pose places a small and a tall body alike.
//
// The tree, root first: the lower trunk (hips) is the root; the upper trunk (neck, shoulders) turns
// about the torso joint (spine); the head about the neck; each upper arm about its shoulder and each
// forearm about its elbow; each thigh about its hip and each shin about its knee. At rest (every
// rotation the identity, every hinge 0) the person stands upright, arms hanging at their sides.
#pragma once

#include "tracker/src/body_model.h"
#include "tracker/src/skeleton.h"

#include <Eigen/Core>

#include <array>

namespace tracker {

using Mat3 = Eigen::Matrix3d;

enum class BallJoint : uint8_t { Spine, Neck, LeftShoulder, RightShoulder, LeftHip, RightHip };
constexpr int kBallJoints = 6;
enum class Hinge : uint8_t { LeftElbow, RightElbow, LeftKnee, RightKnee };
constexpr int kHinges = 4;

// Unknowns of one step: the root's move (3) and turn (3), a small turn of each ball joint about
// the world's axes (3 each), each hinge's angle (1 each), and the head's distance from the neck
// (the one length calibration cannot see well: hair, a collar, the head bowed).
constexpr int kPoseDofs = 6 + 3 * kBallJoints + kHinges + 1;
constexpr int kHeadLengthDof = kPoseDofs - 1;
using PoseVector = Eigen::Matrix<double, kPoseDofs, 1>;
using PoseMatrix = Eigen::Matrix<double, kPoseDofs, kPoseDofs>;
constexpr int ballDof(BallJoint b) { return 6 + 3 * static_cast<int>(b); }
constexpr int hingeDof(Hinge h) { return 6 + 3 * kBallJoints + static_cast<int>(h); }

struct Pose {
  Vec3 torso{0, 0, 2500};  // mm: the torso joint
  // The trunk's axes as columns: towards the Left joints, up, forward (where the person faces).
  // A person upright and facing the sensor: x = -X, y = Y, z = -Z.
  Mat3 trunk = (Mat3() << -1, 0, 0, 0, 1, 0, 0, 0, -1).finished();
  std::array<Mat3, kBallJoints> ball = {Mat3::Identity(), Mat3::Identity(), Mat3::Identity(),
                                        Mat3::Identity(), Mat3::Identity(), Mat3::Identity()};
  std::array<double, kHinges> hinge{};  // rad: elbows bend the forearm forward, knees the shin back
  double headLonger = 0;                // mm: the head's distance from the neck beyond the calibrated
};

// The pose placed in the world: every joint, and the world orientation of each ball joint's child
// segment and of each hinge's child segment.
struct PlacedBody {
  std::array<Vec3, kJoints> joints;
  Mat3 trunk;                              // lower trunk (the root)
  std::array<Mat3, kBallJoints> segment;   // upper trunk, head, upper arms, thighs
  std::array<Mat3, kHinges> lowerSegment;  // forearms, shins
};

PlacedBody place(const BodyProportions& body, const Pose& pose);

// Derivative of each joint's position (mm) by each unknown of a step, at `placed`.
using JointJacobians = std::array<Eigen::Matrix<double, 3, kPoseDofs>, kJoints>;
void jointJacobians(const PlacedBody& placed, JointJacobians& out);

// The unknowns that move a joint, as bits (1 << unknown): most residuals depend on few of them,
// and the normal equations are summed over those alone.
uint32_t unknownsMoving(Joint joint);
static_assert(kPoseDofs <= 32, "unknowns must fit a 32-bit mask");

// The pose moved by one step of the unknowns (mm and rad; turns about the world's axes).
Pose stepped(const Pose& pose, const PlacedBody& placed, const PoseVector& step);

// The body's surface as the whole-body fit sees it: the tracker's capsules (body_model.h) and the
// neck between the head and the chest, which would otherwise pull the head down onto it.
constexpr int kBodyCapsules = kCapsules + 1;
using BodyCapsules = std::array<Capsule, kBodyCapsules>;
BodyCapsules bodyFitCapsules(const BodyProportions& body);

// The limbs: an arm or a leg is a ball joint with a hinge below it.
struct Limb {
  BallJoint ball;
  Hinge hinge;
  Joint end;  // the hand or the foot
};
constexpr Limb kLimbs[] = {{BallJoint::LeftShoulder, Hinge::LeftElbow, Joint::LeftHand},
                           {BallJoint::RightShoulder, Hinge::RightElbow, Joint::RightHand},
                           {BallJoint::LeftHip, Hinge::LeftKnee, Joint::LeftFoot},
                           {BallJoint::RightHip, Hinge::RightKnee, Joint::RightFoot}};
constexpr int kLimbCount = 4;

// The pose with one limb turned and bent so that its end (hand or foot) comes as near `target` as
// its bones allow, the rest unchanged; the limb bends its natural way (elbow forward, knee back).
Pose aimLimb(const BodyProportions& body, const Pose& pose, const Limb& limb, const Vec3& target);

// The shin ends at the ankle; OpenNI's foot joint is the foot's middle, `ahead` mm in front of the
// ankle, square to the shin (the way the knee faces).
Vec3 footMiddle(const PlacedBody& placed, Hinge knee, double ahead);

// The angle (rad) of a rotation matrix, 0 to pi.
double rotationAngle(const Mat3& r);

}  // namespace tracker
