// The body the skeleton is fitted with: the 15 joints joined by capsules (segments with a radius),
// a rigid trunk (neck, torso, shoulders, hips) and five chains hanging from it (head, arms, legs).
#pragma once

#include "tracker/src/skeleton.h"

#include <Eigen/Core>

#include <array>

namespace tracker {

using Vec3 = Eigen::Vector3d;
inline Vec3 toVec(const Point3& p) { return {p.x, p.y, p.z}; }
inline Point3 toPoint(const Vec3& v) {
  return {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
}

// Capsule radii of a person of kReferenceHeight, scaled with height (mm). An adult's head, chest
// and limbs, a little slimmer than most so that a capsule's surface never lies in front of the
// skin it stands for.
struct BodyRadii {
  double head = 100, chest = 135, belly = 105, flank = 75, collar = 55;
  double upperArm = 48, forearm = 38, thigh = 70, shin = 50;
};
constexpr double kReferenceHeight = 1750;  // mm

enum class Chain : uint8_t { Head, LeftArm, RightArm, LeftLeg, RightLeg };
constexpr int kChains = 5;

// A chain hangs from a trunk joint: one bone (the head) or two (root-middle-end).
struct ChainJoints {
  Joint root, middle, end;
  int bones;
};
constexpr ChainJoints kChainJoints[kChains] = {
    {Joint::Neck, Joint::Head, Joint::Head, 1},
    {Joint::LeftShoulder, Joint::LeftElbow, Joint::LeftHand, 2},
    {Joint::RightShoulder, Joint::RightElbow, Joint::RightHand, 2},
    {Joint::LeftHip, Joint::LeftKnee, Joint::LeftFoot, 2},
    {Joint::RightHip, Joint::RightKnee, Joint::RightFoot, 2},
};

// What a capsule belongs to: the trunk (-1), or bone 0 (upper) / 1 (lower) of a chain. The head is
// a sphere (a == b).
struct Capsule {
  Joint a, b;
  double radius;  // mm
  int chain;      // -1 for the trunk
  int bone;
};
constexpr int kCapsules = 16;
std::array<Capsule, kCapsules> bodyCapsules(const BodyProportions& body);

// Bone lengths of a chain (mm): root to middle, middle to end (0 for a one-bone chain).
void chainLengths(const BodyProportions& body, Chain chain, double& first, double& second);

// The trunk as a rigid body: each trunk joint's place in the trunk's own frame (x towards the Left
// joints, y up, z forward; origin at the torso joint), mm.
Vec3 trunkOffset(const BodyProportions& body, Joint joint);
constexpr Joint kTrunkJoints[] = {Joint::Neck,          Joint::Torso,   Joint::LeftShoulder,
                                  Joint::RightShoulder, Joint::LeftHip, Joint::RightHip};

// Nearest point to p on the segment a-b.
Vec3 closestOnSegment(const Vec3& p, const Vec3& a, const Vec3& b);

}  // namespace tracker
