/*
 * Turns fitted joints into the published skeleton. Points near each joint are counted first; the
 * joint is then tested for being out of view, for having enough support, and last against the
 * depth measured where it falls. The torso's axes follow, with the Torso joint's confidence, so
 * they come after the joint loop.
 */
#include "tracker/src/joint_confidence.h"

#include <algorithm>
#include <cmath>

namespace tracker {

void publishSkeleton(const std::array<Vec3, kJoints>& joints, const std::array<double, kJoints>& radius,
                     const std::vector<Vec3>& points, const DepthGrid& grid, const Eigen::Matrix3d& trunk,
                     const SupportSettings& settings, Skeleton& out, uint32_t outOfView) {
  // Y points up, so the first row has the largest factor.
  const float minX = grid.colFactor.front(), maxX = grid.colFactor.back();
  const float maxY = grid.rowFactor.front(), minY = grid.rowFactor.back();
  std::array<int, kJoints> support{};
  for (const Vec3& p : points)
    for (int j = 0; j < kJoints; ++j)
      if ((p - joints[j]).norm() <= radius[j] + settings.margin) ++support[j];
  for (int j = 0; j < kJoints; ++j) {
    const Vec3& p = joints[j];
    JointEstimate& estimate = out.joints[j];
    estimate.position = toPoint(p);
    // The depth test comes first so that the divisions after it never see zero.
    const bool inPicture = p.z() > 0 && p.x() / p.z() >= minX && p.x() / p.z() <= maxX &&
                           p.y() / p.z() >= minY && p.y() / p.z() <= maxY;
    if (!inPicture || (outOfView & (1u << j)) != 0) {
      estimate.confidence = kNotInView;
    } else if (support[j] >= settings.points) {
      estimate.confidence = kSeen;
    } else {
      const int gx =
          std::clamp(static_cast<int>(std::lround(grid.columnAt(p.x() / p.z()))), 0, grid.width - 1);
      const int gy = std::clamp(static_cast<int>(std::lround(grid.rowAt(p.y() / p.z()))), 0, grid.height - 1);
      const double measured = grid.mm[static_cast<size_t>(gy) * grid.width + gx];
      // By default a joint at 2000 mm with radius 50 needs a depth above 2110 mm; a cell without
      // depth reads 0 and leaves the joint inferred.
      const bool seenPast = measured > p.z() + radius[j] + settings.seenPast;
      estimate.confidence = seenPast ? kNotInView : kInferred;
    }
  }
  // OpenNI's torso axes: towards the Right joints, up, backwards.
  const Eigen::Matrix3d axes = (Eigen::Matrix3d() << -trunk.col(0), trunk.col(1), -trunk.col(2)).finished();
  // Stored row by row, so each axis is a column of the nine values.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out.torsoAxes[r * 3 + c] = static_cast<float>(axes(r, c));
  out.torsoAxesConfidence = out[Joint::Torso].confidence;
}

}  // namespace tracker
