/*
 * Turns a list of key poses into a repeating motion and sets single poses on the floor. poseAt
 * folds the time into one cycle, whose length comes from cycleS, then subtracts each hold and move
 * in turn until the time left falls inside one. Nothing is remembered between calls, so times may
 * be asked for in any order.
 */
#include "tracker/eval/key_poses.h"

#include <algorithm>
#include <cmath>

namespace tracker::eval {

namespace {

// Smooth step with zero slope at 0 and 1, so a move starts and stops gently: 0.25 gives 0.15625,
// 0.5 gives 0.5.
double ease(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return x * x * (3 - 2 * x);
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

simsensor::BodyPose mixPoses(const simsensor::BodyPose& a, const simsensor::BodyPose& b, double t) {
  simsensor::BodyPose p;
  p.x = mix(a.x, b.x, t), p.z = mix(a.z, b.z, t), p.rise = mix(a.rise, b.rise, t);
  p.heading = mix(a.heading, b.heading, t);
  p.trunkFlex = mix(a.trunkFlex, b.trunkFlex, t), p.trunkLean = mix(a.trunkLean, b.trunkLean, t);
  for (int s = 0; s < 2; ++s) {
    p.hipFlex[s] = mix(a.hipFlex[s], b.hipFlex[s], t), p.knee[s] = mix(a.knee[s], b.knee[s], t);
    p.shoulderAbduct[s] = mix(a.shoulderAbduct[s], b.shoulderAbduct[s], t);
    p.shoulderFlex[s] = mix(a.shoulderFlex[s], b.shoulderFlex[s], t);
    p.elbow[s] = mix(a.elbow[s], b.elbow[s], t), p.forearmUp[s] = mix(a.forearmUp[s], b.forearmUp[s], t);
    p.wave[s] = mix(a.wave[s], b.wave[s], t);
  }
  return p;
}

}  // namespace

// The first key's moveS is the time of the closing move back to it, so it counts only when there
// is another key to return from. Two keys with moveS 1 and holdS 0.5 give 0.5 + 1.5 + 1 = 3 s.
double cycleS(const std::vector<KeyPose>& keys) {
  double total = 0;
  for (size_t i = 0; i < keys.size(); ++i) total += (i == 0 ? 0 : keys[i].moveS) + keys[i].holdS;
  return total + (keys.size() > 1 ? keys.front().moveS : 0);
}

simsensor::BodyPose poseAt(const std::vector<KeyPose>& keys, double t) {
  if (keys.empty()) return {};
  const double cycle = cycleS(keys);
  // A cycle of zero length would make fmod return NaN; the negated test also catches a NaN cycle.
  if (!(cycle > 0)) return keys.front().pose;
  t = std::fmod(t, cycle);
  // The first key is held first; every later key is reached then held; last, back to the first.
  if (t < keys.front().holdS) return keys.front().pose;
  t -= keys.front().holdS;
  for (size_t i = 1; i <= keys.size(); ++i) {
    const KeyPose& from = keys[i - 1];
    // At i == keys.size() the index wraps to key 0, the closing move; its hold was already spent
    // at the start of the cycle.
    const KeyPose& to = keys[i % keys.size()];
    if (t < to.moveS) return mixPoses(from.pose, to.pose, ease(t / to.moveS));
    t -= to.moveS;
    if (i < keys.size()) {
      if (t < to.holdS) return to.pose;
      t -= to.holdS;
    }
  }
  return keys.front().pose;
}

simsensor::BodyPose grounded(const simsensor::BodyBuild& build, simsensor::BodyPose pose, double liftMm) {
  constexpr double kFloor = 0;
  constexpr int kLeftAnkle = 19, kRightAnkle = 23;
  simsensor::BodyPose standing;
  standing.x = pose.x, standing.z = pose.z;
  const auto rest = simsensor::bodyJoints(build, standing, kFloor);
  // Any rise already in the pose is dropped before measuring, so the result depends on the limbs
  // alone. If the standing ankle is at 80 and the bent pose's lower one at 200, rise becomes -120
  // plus the lift.
  pose.rise = 0;
  const auto now = simsensor::bodyJoints(build, pose, kFloor);
  const double restAnkle = std::min(rest[kLeftAnkle - 1].y, rest[kRightAnkle - 1].y);
  const double lowest = std::min(now[kLeftAnkle - 1].y, now[kRightAnkle - 1].y);
  pose.rise = restAnkle - lowest + liftMm;
  return pose;
}

}  // namespace tracker::eval
