#include "tracker/src/pose/collision_term.h"

#include <algorithm>

namespace tracker {

namespace {

// Closest points of segments p0-p1 and q0-q1, as shares along each (0 at the first end).
void closestShares(const Vec3& p0, const Vec3& p1, const Vec3& q0, const Vec3& q1, double& s, double& t) {
  const Vec3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
  const double a = d1.squaredNorm(), e = d2.squaredNorm(), f = d2.dot(r);
  if (a < 1e-9 && e < 1e-9) {
    s = t = 0;
    return;
  }
  if (a < 1e-9) {
    s = 0, t = std::clamp(f / e, 0.0, 1.0);
    return;
  }
  const double c = d1.dot(r);
  if (e < 1e-9) {
    t = 0, s = std::clamp(-c / a, 0.0, 1.0);
    return;
  }
  const double b = d1.dot(d2), denom = a * e - b * b;
  s = denom > 1e-9 ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
  t = (b * s + f) / e;
  if (t < 0) t = 0, s = std::clamp(-c / a, 0.0, 1.0);
  else if (t > 1) t = 1, s = std::clamp((b - c) / a, 0.0, 1.0);
}

bool isLimb(const Capsule& c) { return c.chain >= 1; }
bool isArm(const Capsule& c) { return c.chain == 1 || c.chain == 2; }
bool isLeg(const Capsule& c) { return c.chain == 3 || c.chain == 4; }

// How deep two capsules may not overlap: an arm's bone stays out of the chest and the head (an arm
// hanging at the side, crossing in front or a hand on the head keeps its bone there; its flesh may
// press on theirs); a leg
// stays out of the other leg, flesh and all. Other pairs (-1) may meet: capsules that share a
// joint, and the belly and flanks, which reach past the hips on some builds where arms hang.
double limbRadius(const Capsule& limb, const Capsule& other) {
  const bool chest = other.a == Joint::Neck && other.b == Joint::Torso;
  const bool head = other.a == Joint::Head && other.b == Joint::Head;
  if (isArm(limb) && (chest || head)) return 0;
  if (isLeg(limb) && isLeg(other) && limb.chain != other.chain) return limb.radius;
  return -1;
}

}  // namespace

void addCollisionTerm(const PlacedBody& placed, const JointJacobians& jacobians, const BodyCapsules& capsules,
                      const CollisionTermSettings& settings, NormalEquations& equations) {
  for (int i = 0; i < kBodyCapsules; ++i) {
    if (!isLimb(capsules[i])) continue;
    for (int k = 0; k < kBodyCapsules; ++k) {
      const Capsule& a = capsules[i];
      const Capsule& b = capsules[k];
      const double radius = limbRadius(a, b);
      if (radius < 0 || (isLeg(b) && k < i)) continue;  // each leg pair once
      const Vec3& a0 = placed.joints[index(a.a)];
      const Vec3& a1 = placed.joints[index(a.b)];
      const Vec3& b0 = placed.joints[index(b.a)];
      const Vec3& b1 = placed.joints[index(b.b)];
      double s = 0, t = 0;
      closestShares(a0, a1, b0, b1, s, t);
      const Vec3 pa = a0 + s * (a1 - a0), pb = b0 + t * (b1 - b0);
      const Vec3 apart = pa - pb;
      const double distance = apart.norm();
      const double overlap = radius + b.radius - distance;
      if (overlap <= 0 || distance < 1e-6) continue;
      PoseRow row = PoseRow::Zero();
      if (equations.withDerivatives) {
        const Vec3 n = apart / distance;
        const auto ja = (1 - s) * jacobians[index(a.a)] + s * jacobians[index(a.b)];
        const auto jb = (1 - t) * jacobians[index(b.a)] + t * jacobians[index(b.b)];
        row = -n.transpose() * (ja - jb);  // the overlap shrinks as the two move apart along n
      }
      equations.add(row, overlap, settings.weight);
    }
  }
}

}  // namespace tracker
