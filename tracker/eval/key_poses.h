// Motions as a few key poses of the simulated sensor's body model, eased from one to the next, with
// the feet kept on the floor: the building block of the drawn corpus's procedural motions.
#pragma once

#include "simsensor/src/body_model.h"

#include <vector>

namespace tracker::eval {

struct KeyPose {
  simsensor::BodyPose pose;
  double moveS = 1;  // time to reach this pose from the one before
  double holdS = 0;  // time it is held
};

// The pose at time t (s) of keys played in order from the first, which is held from t = 0;
// the motion then goes back to the first key and repeats. Poses between keys are eased (no jerk
// at either end); angles and positions mix linearly.
simsensor::BodyPose poseAt(const std::vector<KeyPose>& keys, double t);

// The same pose with its waist raised or lowered so that the lower ankle stands where a standing
// person's does, plus liftMm (a jump): squats, lunges and kicks keep a foot on the floor. In key
// poses, `rise` is that lift.
simsensor::BodyPose grounded(const simsensor::BodyBuild& build, simsensor::BodyPose pose, double liftMm = 0);

// Length of one pass through the keys, s.
double cycleS(const std::vector<KeyPose>& keys);

}  // namespace tracker::eval
