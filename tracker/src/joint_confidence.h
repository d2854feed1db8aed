// What a fit hands on: each joint's place with its confidence (outside the picture 0; supported by
// enough of the person's points around it 1; otherwise 0.5 where something nearer may hide it, and
// 0 where the sensor sees past it: nothing is there) and the torso's axes.
#pragma once

#include "tracker/src/body_model.h"
#include "tracker/src/depth_grid.h"
#include "tracker/src/skeleton.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tracker {

struct SupportSettings {
  // A joint is seen when at least `points` points lie within its capsule's radius plus `margin`.
  int points = 3;
  double margin = 40;  // mm
  // A joint the sensor sees past: the depth measured where it falls lies farther than the joint
  // plus its radius plus this.
  double seenPast = 60;  // mm
};

// Radius each joint's support is counted in: that of the limb capsule it ends (a limb's root: the
// smaller of its own and 1.5 times its bone's), the first capsule's for the trunk's joints.
template <typename Capsules>
std::array<double, kJoints> supportRadii(const Capsules& capsules) {
  std::array<double, kJoints> radius;
  radius.fill(capsules[0].radius);
  for (const Capsule& cap : capsules) {
    if (cap.chain < 0) continue;
    radius[index(cap.b)] = cap.radius;
    if (cap.bone == 0 && cap.a != cap.b)
      radius[index(cap.a)] = std::min(radius[index(cap.a)], cap.radius * 1.5);
  }
  return radius;
}

// Fills `out` from the fitted joints and the trunk's axes (columns: towards the Left joints, up,
// forward). `outOfView` (bit 1 << joint index) names joints the fit knows to be out of view, such
// as the legs of a body the picture's lower edge cuts above the hips: confidence 0 wherever the
// model puts them.
void publishSkeleton(const std::array<Vec3, kJoints>& joints, const std::array<double, kJoints>& radius,
                     const std::vector<Vec3>& points, const DepthGrid& grid, const Eigen::Matrix3d& trunk,
                     const SupportSettings& settings, Skeleton& out, uint32_t outOfView = 0);

}  // namespace tracker
