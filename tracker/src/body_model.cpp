/*
 * Supplies the geometry of the fitted body: capsule radii scaled to a person's height, trunk joint
 * offsets from their measured proportions, and the nearest point on a capsule's axis. The
 * functions keep no state.
 */
#include "tracker/src/body_model.h"

#include <algorithm>

namespace tracker {

std::array<Capsule, kCapsules> bodyCapsules(const BodyProportions& body) {
  // Radii scale linearly with height: at 1925 mm s is 1.1, so the chest's 135 mm becomes 148.5 mm.
  const double s = body.height / kReferenceHeight;
  const BodyRadii r;
  using J = Joint;
  // The initialiser must stay in step with kCapsules: a missing row would be silently zero-filled.
  return {{
      {J::Neck, J::Torso, r.chest * s, -1, 0},
      {J::Torso, J::LeftHip, r.belly * s, -1, 0},
      {J::Torso, J::RightHip, r.belly * s, -1, 0},
      {J::LeftShoulder, J::LeftHip, r.flank * s, -1, 0},
      {J::RightShoulder, J::RightHip, r.flank * s, -1, 0},
      {J::Neck, J::LeftShoulder, r.collar * s, -1, 0},
      {J::Neck, J::RightShoulder, r.collar * s, -1, 0},
      {J::Head, J::Head, r.head * s, 0, 0},
      {J::LeftShoulder, J::LeftElbow, r.upperArm * s, 1, 0},
      {J::LeftElbow, J::LeftHand, r.forearm * s, 1, 1},
      {J::RightShoulder, J::RightElbow, r.upperArm * s, 2, 0},
      {J::RightElbow, J::RightHand, r.forearm * s, 2, 1},
      {J::LeftHip, J::LeftKnee, r.thigh * s, 3, 0},
      {J::LeftKnee, J::LeftFoot, r.shin * s, 3, 1},
      {J::RightHip, J::RightKnee, r.thigh * s, 4, 0},
      {J::RightKnee, J::RightFoot, r.shin * s, 4, 1},
  }};
}

Vec3 trunkOffset(const BodyProportions& body, Joint joint) {
  switch (joint) {
    case Joint::Neck:
      return {0, body.neckToTorso, 0};
    case Joint::LeftShoulder:
      return {body.shoulderHalf, body.neckToTorso, 0};
    case Joint::RightShoulder:
      return {-body.shoulderHalf, body.neckToTorso, 0};
    case Joint::LeftHip:
      return {body.hipHalf, -body.torsoToHips, 0};
    case Joint::RightHip:
      return {-body.hipHalf, -body.torsoToHips, 0};
    // The torso is the origin; joints outside the trunk get zero too, so callers must not take
    // that as a place.
    default:
      return {0, 0, 0};
  }
}

Vec3 closestOnSegment(const Vec3& p, const Vec3& a, const Vec3& b) {
  const Vec3 ab = b - a;
  const double len2 = ab.squaredNorm();
  // The head's capsule has equal ends; without this the division below would be by zero.
  if (len2 <= 0) return a;
  // Clamping keeps the result between the ends: for a = (0,0,0), b = (10,0,0), p = (13,4,0), t is
  // 1.3, cut to 1, giving b.
  const double t = std::clamp((p - a).dot(ab) / len2, 0.0, 1.0);
  return a + ab * t;
}

}  // namespace tracker
