/*
 * Samples the sensor-facing side of each capsule, projects the samples into the silhouette's grid
 * and turns those standing where the sensor sees farther into residuals in mm. Off the user, the
 * residual is the distance back to the outline; on the user, it is the depth gap beyond the
 * tolerance. `distanceSlope` gives the outline case its direction, and the joints' Jacobians carry
 * both cases to the pose's unknowns.
 */
#include "tracker/src/pose/free_space_term.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>

namespace tracker {

namespace {

// Gradient of the outline distance at a cell (cells per cell), by central differences.
Eigen::Vector2d distanceSlope(const Silhouette& s, int x, int y) {
  const int w = s.grid->width, h = s.grid->height;
  auto at = [&](int cx, int cy) {
    // Neighbours off the grid are read as the border cell, so the index stays inside `distance`.
    cx = std::clamp(cx, 0, w - 1), cy = std::clamp(cy, 0, h - 1);
    return static_cast<double>(s.distance[static_cast<size_t>(cy) * w + cx]);
  };
  return {(at(x + 1, y) - at(x - 1, y)) / 2, (at(x, y + 1) - at(x, y - 1)) / 2};
}

}  // namespace

void addFreeSpaceTerm(const PlacedBody& placed, const JointJacobians& jacobians, const BodyCapsules& capsules,
                      const Silhouette& silhouette, const FreeSpaceTermSettings& settings,
                      NormalEquations& equations) {
  const DepthGrid& grid = *silhouette.grid;
  for (const Capsule& capsule : capsules) {
    const Vec3& a = placed.joints[index(capsule.a)];
    const Vec3& b = placed.joints[index(capsule.b)];
    const bool sphere = capsule.a == capsule.b;
    for (const double t : settings.along) {
      // With both ends at one joint the three shares coincide, so only the middle one is used;
      // otherwise the sphere would count three times.
      if (sphere && t != settings.along[1]) continue;
      const double share = sphere ? 0 : t;
      const Vec3 centre = a + share * (b - a);
      // Towards the sensor, square to the capsule's axis; and the two sides.
      const Vec3 axis = sphere ? Vec3::UnitY() : Vec3((b - a).normalized());
      // The sensor is at the origin, so -centre points to it; without its part along the axis,
      // `front` is square to the capsule. It vanishes when the axis runs through the sensor.
      Vec3 front = -centre - axis * (-centre).dot(axis);
      if (front.norm() < 1e-6) continue;
      front.normalize();
      const Vec3 side = axis.cross(front);
      for (const double angle : {-settings.aside, 0.0, settings.aside}) {
        const Vec3 p = centre + capsule.radius * (std::cos(angle) * front + std::sin(angle) * side);
        const Silhouette::Projection at = silhouette.project(p);
        if (!silhouette.inside(at.gx, at.gy)) continue;
        const int gx = static_cast<int>(std::lround(at.gx)), gy = static_cast<int>(std::lround(at.gy));
        const size_t cell = static_cast<size_t>(gy) * grid.width + gx;
        const double measured = grid.mm[cell];
        if (measured == 0) continue;          // no depth: nothing known
        const double gap = measured - p.z();  // > 0: the sensor sees past the point
        double residual = 0;
        PoseRow row = PoseRow::Zero();
        if (!silhouette.isUser[cell]) {
          if (gap <= settings.seeThrough) continue;  // behind something nearer: hidden, not free
          const double cellSize = grid.cellSize(p.z());
          residual = silhouette.distance[cell] * cellSize;
          if (equations.withDerivatives) {
            const Eigen::Vector2d slope = distanceSlope(silhouette, gx, gy);
            const auto& ja = jacobians[index(capsule.a)];
            const auto& jb = jacobians[index(capsule.b)];
            // Chain rule: joints to point, point to cell, cell to distance. The cell size and the
            // offset from axis to surface are held constant.
            row = cellSize * slope.transpose() * at.derivative * ((1 - share) * ja + share * jb);
          }
        } else {
          if (gap <= settings.seeThrough) continue;
          // Starts from zero at the threshold, so the cost has no jump: a gap of 100 with 60
          // allowed leaves 40.
          residual = gap - settings.seeThrough;
          if (equations.withDerivatives) {
            const auto& ja = jacobians[index(capsule.a)];
            const auto& jb = jacobians[index(capsule.b)];
            // Moving the point away from the sensor shrinks the gap, hence the minus.
            row = -((1 - share) * ja.row(2) + share * jb.row(2));
          }
        }
        equations.add(row, residual, settings.weight, settings.huber);
      }
    }
  }
}

}  // namespace tracker
