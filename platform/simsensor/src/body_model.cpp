/*
 * Turns segment lengths and a pose (position, heading, angles in radians) into joint positions by
 * walking outward from the waist: up the trunk, then along each arm and leg. A limb segment takes
 * its direction from the one before it, turned by bend(), and its length is added to the previous
 * joint. The waist height comes from the build and the pose's rise, so nothing pins the feet to
 * the floor when the knees bend.
 */
#include "body_model.h"

#include <cmath>

namespace simsensor {

namespace {

struct V {
  double x, y, z;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator*(V a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V unit(V a) {
  double n = std::sqrt(dot(a, a));
  return n > 0 ? a * (1.0 / n) : a;
}

// Turns direction d by `angle` towards t (within the plane of d and t).
V bend(V d, V t, double angle) {
  // d has to be a unit vector; of t only the direction matters. Removing the part of t along d
  // leaves the direction to turn to. If t lies exactly along d nothing is left, and the result
  // stays on d's own line.
  V toward = unit(t - d * dot(t, d));
  return unit(d * std::cos(angle) + toward * std::sin(angle));
}

Position pos(V v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }

}  // namespace

BodyBuild BodyBuild::scaled(double f) const {
  BodyBuild b = *this;
  // Only the lengths listed here are scaled; a new length in BodyBuild has to be added or it keeps
  // its old size.
  for (double* v : {&b.waistHeight, &b.spine, &b.chest, &b.head, &b.shoulderHalf, &b.hipHalf, &b.upperArm,
                    &b.forearm, &b.hand, &b.fingers, &b.thigh, &b.shin, &b.foot})
    *v *= f;
  return b;
}

std::array<Position, kJointCount> bodyJoints(const BodyBuild& b, const BodyPose& p, double floorY) {
  const V up{0, 1, 0};
  const V forward{std::sin(p.heading), 0, -std::cos(p.heading)};
  const V left{std::cos(p.heading), 0, std::sin(p.heading)};  // forward x up

  // The trunk's own frame: bent forward, then leaning sideways. The arms move in it; the legs in
  // the body's.
  V trunkUp = up, trunkForward = forward, trunkLeft = left;
  if (p.trunkFlex != 0) {
    trunkUp = bend(up, forward, p.trunkFlex);
    // Turning forward by the same angle keeps it at right angles to trunkUp: after a quarter turn
    // the trunk points forward and its front faces down.
    trunkForward = bend(forward, up * -1.0, p.trunkFlex);
  }
  if (p.trunkLean != 0) {
    trunkUp = bend(trunkUp, left, p.trunkLean);
    trunkLeft = bend(left, up * -1.0, p.trunkLean);
  }

  std::array<Position, kJointCount> j{};
  const V waist{p.x, floorY + b.waistHeight + p.rise, p.z};
  const V torso = waist + trunkUp * b.spine;
  const V neck = torso + trunkUp * b.chest;
  j[0] = pos(neck + trunkUp * b.head);
  j[1] = pos(neck);
  j[2] = pos(torso);
  j[3] = pos(waist);

  for (int side = 0; side < 2; ++side) {
    const V out = trunkLeft * (side == 0 ? 1.0 : -1.0);
    const int arm = side == 0 ? 4 : 10;  // index of the collar joint (5 or 11) - 1
    const V shoulder = neck + out * b.shoulderHalf - trunkUp * 20.0;
    V upper = bend(trunkUp * -1.0, out, p.shoulderAbduct[side]);
    upper = bend(upper, trunkForward, p.shoulderFlex[side]);
    const V elbow = shoulder + upper * b.upperArm;
    // forearmUp mixes the direction the elbow bends to: 0 is the trunk's forward, 1 its up.
    V lower =
        bend(upper, trunkForward * (1 - p.forearmUp[side]) + trunkUp * p.forearmUp[side], p.elbow[side]);
    lower = bend(lower, out * -1.0, p.wave[side]);
    const V wrist = elbow + lower * b.forearm;
    const V hand = wrist + lower * b.hand;
    j[arm] = pos((neck + shoulder) * 0.5);
    j[arm + 1] = pos(shoulder);
    j[arm + 2] = pos(elbow);
    j[arm + 3] = pos(wrist);
    j[arm + 4] = pos(hand);
    j[arm + 5] = pos(hand + lower * b.fingers);

    const int leg = side == 0 ? 16 : 20;  // index of the hip joint (17 or 21) - 1
    const V hip = waist + left * (side == 0 ? b.hipHalf : -b.hipHalf) - up * 60.0;
    const V thigh = bend(up * -1.0, forward, p.hipFlex[side]);
    const V knee = hip + thigh * b.thigh;
    const V shin = bend(thigh, forward * -1.0, p.knee[side]);
    const V ankle = knee + shin * b.shin;
    // 1.45 rad is about 83 degrees, so below a vertical shin a foot of length 100 reaches about 99
    // forward and 12 down.
    const V foot = bend(shin, forward, 1.45);
    j[leg] = pos(hip);
    j[leg + 1] = pos(knee);
    j[leg + 2] = pos(ankle);
    j[leg + 3] = pos(ankle + foot * b.foot);
  }
  return j;
}

}  // namespace simsensor
