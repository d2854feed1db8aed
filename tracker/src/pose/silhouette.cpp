/*
 * Measures how far each grid cell lies from one user's cells and projects world points onto the
 * same grid, so a point can be held against the outline. build must run before project or inside,
 * and the DepthGrid must outlive their use, since only its address is kept.
 */
#include "tracker/src/pose/silhouette.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tracker {

void Silhouette::build(const DepthGrid& depth, const std::vector<uint32_t>& userCells, uint32_t user) {
  grid = &depth;
  const int w = depth.width, h = depth.height;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  isUser.assign(n, 0);
  // Stands for "not reached yet"; if the user has no cell, every distance stays at this value.
  distance.assign(n, std::numeric_limits<float>::max() / 4);
  for (size_t c = 0; c < n && c < userCells.size(); ++c)
    if (userCells[c] == user) isUser[c] = 1, distance[c] = 0;
  // Two passes of a chamfer distance: down and right, then up and left.
  const float diagonal = std::sqrt(2.0F);
  float* d = distance.data();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if (x > 0) d[i] = std::min(d[i], d[i - 1] + 1);
      if (y == 0) continue;
      d[i] = std::min(d[i], d[i - w] + 1);
      if (x > 0) d[i] = std::min(d[i], d[i - w - 1] + diagonal);
      if (x < w - 1) d[i] = std::min(d[i], d[i - w + 1] + diagonal);
    }
  // Carries distances from below and from the right: with one user cell at (2, 1), cell (0, 0)
  // gets its 1 + √2 only here.
  for (int y = h - 1; y >= 0; --y)
    for (int x = w - 1; x >= 0; --x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if (x < w - 1) d[i] = std::min(d[i], d[i + 1] + 1);
      if (y == h - 1) continue;
      d[i] = std::min(d[i], d[i + w] + 1);
      if (x < w - 1) d[i] = std::min(d[i], d[i + w + 1] + diagonal);
      if (x > 0) d[i] = std::min(d[i], d[i + w - 1] + diagonal);
    }
}

Silhouette::Projection Silhouette::project(const Vec3& p) const {
  // The grid's factors are linear in the cell index: X / Z = colFactor[0] + gx · columnStep.
  const double colStep = grid->columnStep(), rowStep = grid->rowStep();
  Projection out;
  // Keeps the divisions finite for points at or behind the sensor.
  const double z = std::max(p.z(), 1.0);
  out.gx = grid->columnAt(p.x() / z);
  out.gy = grid->rowAt(p.y() / z);
  // Quotient rule: at x = 500, z = 2000 and colStep = 0.005, gx changes by 0.1 per unit of x and
  // by -0.025 per unit of z.
  out.derivative << 1 / (z * colStep), 0, -p.x() / (z * z * colStep), 0, 1 / (z * rowStep),
      -p.y() / (z * z * rowStep);
  return out;
}

bool Silhouette::inside(double gx, double gy) const {
  return gx >= 0 && gy >= 0 && gx <= grid->width - 1 && gy <= grid->height - 1;
}

}  // namespace tracker
