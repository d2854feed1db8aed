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

// The trunk as a rigid body: each trunk joint's place in the trunk's own frame (x towards the Left
// joints, y up, z forward; origin at the torso joint), mm.
Vec3 trunkOffset(const BodyProportions& body, Joint joint);

// Nearest point to p on the segment a-b.
Vec3 closestOnSegment(const Vec3& p, const Vec3& a, const Vec3& b);

}  // namespace tracker
