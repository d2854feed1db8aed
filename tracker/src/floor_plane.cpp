#include "tracker/src/floor_plane.h"

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <Eigen/LU>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tracker {
namespace {

// Small fixed-seed generator: the same frame always gives the same plane.
struct Lcg {
  uint64_t state = 0x2545F4914F6CDD1DULL;
  uint32_t next(uint32_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>((state >> 33) % bound);
  }
};

std::optional<FloorPlane> planeThrough(const Point3& a, const Point3& b, const Point3& c) {
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (len < 1e-6) return std::nullopt;
  nx /= len, ny /= len, nz /= len;
  if (ny < 0) nx = -nx, ny = -ny, nz = -nz;
  FloorPlane p{nx, ny, nz, 0};
  p.offset = -(nx * a.x + ny * a.y + nz * a.z);
  return p;
}

bool plausible(const FloorPlane& p, const FloorSettings& s) {
  return p.ny >= std::cos(s.maxTilt) && p.offset >= s.minSensorHeight && p.offset <= s.maxSensorHeight;
}

bool isInlier(const FloorPlane& p, const Point3& q, const FloorSettings& s, double scale = 1) {
  return std::fabs(p.height(q)) <= scale * s.inlier.at(q.z);
}

// Least-squares plane through the inliers: y as a linear function of x and z is well posed for any
// plane within maxTilt of level.
std::optional<FloorPlane> refine(const std::vector<Point3>& pts, const FloorPlane& p, const FloorSettings& s,
                                 double scale) {
  double sxx = 0, sxz = 0, szz = 0, sx = 0, sz = 0, n = 0, sxy = 0, szy = 0, sy = 0;
  for (const Point3& q : pts) {
    if (!isInlier(p, q, s, scale)) continue;
    sxx += q.x * double(q.x);
    sxz += q.x * double(q.z);
    szz += q.z * double(q.z);
    sx += q.x;
    sz += q.z;
    n += 1;
    sxy += q.x * double(q.y);
    szy += q.z * double(q.y);
    sy += q.y;
  }
  if (n < 3) return std::nullopt;
  // The normal equations of y = a x + b z + c; all inliers on one line leave them singular.
  Eigen::Matrix3d m;
  m << sxx, sxz, sx, sxz, szz, sz, sx, sz, n;
  if (std::fabs(m.determinant()) < 1e-9) return std::nullopt;
  const Eigen::Vector3d abc = m.ldlt().solve(Eigen::Vector3d(sxy, szy, sy));
  const double a = abc[0], b = abc[1], c = abc[2];
  // y - a x - b z - c = 0  →  normal (-a, 1, -b) scaled to unit length.
  const double len = std::sqrt(a * a + 1 + b * b);
  FloorPlane out{-a / len, 1 / len, -b / len, -c / len};
  return out;
}

}  // namespace

std::optional<FloorPlane> estimateFloor(const DepthGrid& grid, const std::optional<FloorPlane>& previous,
                                        const FloorSettings& s) {
  // Cells taken on a regular lattice: every `stride`-th row and column.
  const int firstRow = static_cast<int>(grid.height * (1.0 - s.searchedShare));
  const double searched = static_cast<double>(grid.height - firstRow) * grid.width;
  const int stride = std::max(1, static_cast<int>(std::ceil(std::sqrt(searched / s.maxScoredCells))));
  std::vector<Point3> pts, all;
  for (int gy = 0; gy < grid.height; gy += 2 * stride)
    for (int gx = 0; gx < grid.width; gx += 2 * stride)
      if (grid.mm[static_cast<size_t>(gy) * grid.width + gx]) all.push_back(grid.point(gx, gy));
  for (int gy = firstRow; gy < grid.height; gy += stride)
    for (int gx = 0; gx < grid.width; gx += stride)
      if (grid.mm[static_cast<size_t>(gy) * grid.width + gx]) pts.push_back(grid.point(gx, gy));
  const int needed =
      std::max(s.minInliers / (stride * stride), static_cast<int>(s.minInlierShare * pts.size()));
  if (static_cast<int>(pts.size()) < needed || pts.size() < 3) return std::nullopt;

  auto countInliers = [&](const FloorPlane& p) {
    int count = 0;
    for (const Point3& q : pts) count += isInlier(p, q, s);
    return count;
  };
  auto nothingBelow = [&](const FloorPlane& p) {
    size_t below = 0;
    for (const Point3& q : all) below += p.height(q) < -s.below.at(q.z);
    return below <= s.maxShareBelow * all.size();
  };
  std::optional<FloorPlane> best;
  int bestCount = 0;
  if (previous && plausible(*previous, s) && nothingBelow(*previous)) {
    best = previous;
    bestCount = countInliers(*previous);
  }
  Lcg rng;
  const uint32_t n = static_cast<uint32_t>(pts.size());
  const int iterations = best ? s.iterationsWithPrevious : s.iterations;
  for (int i = 0; i < iterations; ++i) {
    auto p = planeThrough(pts[rng.next(n)], pts[rng.next(n)], pts[rng.next(n)]);
    if (!p || !plausible(*p, s)) continue;
    const int count = countInliers(*p);
    if (count <= bestCount || !nothingBelow(*p)) continue;
    best = p;
    bestCount = count;
  }
  if (!best || bestCount < needed) return std::nullopt;
  // Least-squares rounds, each on the inliers of the better plane within a narrower band, so that
  // the foot of a wall or furniture standing on the floor stops pulling the plane.
  for (double scale : {1.0, 0.5, 0.5}) {
    auto refined = refine(pts, *best, s, scale);
    if (!refined || !plausible(*refined, s) || countInliers(*refined) < needed || !nothingBelow(*refined))
      break;
    best = refined;
  }
  return best;
}

}  // namespace tracker
