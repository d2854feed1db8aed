/*
 * Builds an upright pose from height statistics: a quantile of the points' heights stands for the
 * top of the head, the body's lengths lead down to the torso, and medians near that height place
 * it. The up vector must have unit length.
 */
#include "tracker/src/standing_start.h"

#include "tracker/src/order_statistics.h"

#include <Eigen/Geometry>

#include <cmath>

namespace tracker {

StandingStart standingAt(const std::vector<Vec3>& points, const Vec3& up, const BodyProportions& body,
                         double headRadius, double chestRadius) {
  std::vector<double> heights(points.size());
  for (size_t i = 0; i < points.size(); ++i) heights[i] = points[i].dot(up);
  const double top = quantile(heights, kTopOfBodyShare);
  const double torsoHeight = top - headRadius - body.headToNeck - body.neckToTorso;
  // The middle of the body at the torso's height (of all of it, when nothing lies there).
  std::vector<double> xs, ys, zs;
  for (size_t i = 0; i < points.size(); ++i)
    if (std::abs(heights[i] - torsoHeight) < 120)
      xs.push_back(points[i].x()), ys.push_back(points[i].y()), zs.push_back(points[i].z());
  if (xs.empty())
    for (const Vec3& p : points) xs.push_back(p.x()), ys.push_back(p.y()), zs.push_back(p.z());
  const Vec3 band(median(xs), median(ys), median(zs));
  StandingStart out;
  // Slides band along up to torsoHeight, then away from the sensor: a chestRadius of 150 pushes it
  // 100 deeper.
  out.torso = band + up * (torsoHeight - band.dot(up)) + band.normalized() * (2.0 / 3.0 * chestRadius);
  Vec3 side = Vec3(-1, 0, 0) - up * (-up.x());
  side.normalize();
  out.trunk.col(0) = side;
  out.trunk.col(1) = up;
  // With up = (0, 1, 0), side is (-1, 0, 0) and this gives (0, 0, -1), back towards the sensor.
  out.trunk.col(2) = side.cross(up);
  return out;
}

}  // namespace tracker
