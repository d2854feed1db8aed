// A first pose for a fit: the person upright among their points, facing the sensor, the torso
// joint placed under the top of the head by the body's proportions and behind the front of the
// chest by two thirds of its radius.
#pragma once

#include "tracker/src/body_model.h"

#include <Eigen/Core>

#include <vector>

namespace tracker {

struct StandingStart {
  Vec3 torso;
  Eigen::Matrix3d trunk;  // columns: towards the Left joints, up, forward
};

StandingStart standingAt(const std::vector<Vec3>& points, const Vec3& up, const BodyProportions& body,
                         double headRadius, double chestRadius);

}  // namespace tracker
