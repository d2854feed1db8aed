#include "person_shape.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tracker {
namespace {

// Eigenvalues of a symmetric 3×3 matrix, ascending (the closed form for real symmetric matrices).
std::array<double, 3> symmetricEigenvalues(const double a[3][3]) {
  const double p1 = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
  std::array<double, 3> e;
  if (p1 < 1e-12) {
    e = {a[0][0], a[1][1], a[2][2]};
  } else {
    const double q = (a[0][0] + a[1][1] + a[2][2]) / 3;
    const double p2 = (a[0][0] - q) * (a[0][0] - q) + (a[1][1] - q) * (a[1][1] - q) +
                      (a[2][2] - q) * (a[2][2] - q) + 2 * p1;
    const double p = std::sqrt(p2 / 6);
    double b[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) b[i][j] = (a[i][j] - (i == j ? q : 0)) / p;
    const double det = b[0][0] * (b[1][1] * b[2][2] - b[1][2] * b[2][1]) -
                       b[0][1] * (b[1][0] * b[2][2] - b[1][2] * b[2][0]) +
                       b[0][2] * (b[1][0] * b[2][1] - b[1][1] * b[2][0]);
    const double r = std::clamp(det / 2, -1.0, 1.0);
    const double phi = std::acos(r) / 3;
    const double e1 = q + 2 * p * std::cos(phi);
    const double e3 = q + 2 * p * std::cos(phi + 2 * M_PI / 3);
    e = {e3, 3 * q - e1 - e3, e1};
  }
  std::sort(e.begin(), e.end());
  return e;
}

}  // namespace

PartShape describePart(const DepthGrid& grid, const std::vector<uint16_t>& labels, uint16_t label,
                       const Part& part, const std::optional<FloorPlane>& floor, const PersonSettings& s) {
  PartShape shape;
  shape.hasFloor = floor.has_value();
  // Up: the floor's normal where the floor is known, else the sensor's own up.
  const double ux = floor ? floor->nx : 0, uy = floor ? floor->ny : 1, uz = floor ? floor->nz : 0;
  const double upOffset = floor ? floor->offset : 0;
  // Across: the sensor's X made perpendicular to up.
  double ax = 1 - ux * ux, ay = -ux * uy, az = -ux * uz;
  const double alen = std::sqrt(ax * ax + ay * ay + az * az);
  ax /= alen, ay /= alen, az /= alen;

  double minUp = 1e30, maxUp = -1e30, minA = 1e30, maxA = -1e30;
  double sw = 0, sx = 0, sy = 0, sz = 0, sxx = 0, sxy = 0, sxz = 0, syy = 0, syz = 0, szz = 0;
  for (int gy = part.minY; gy <= part.maxY; ++gy) {
    for (int gx = part.minX; gx <= part.maxX; ++gx) {
      if (labels[static_cast<size_t>(gy) * grid.width + gx] != label) continue;
      const Point3 p = grid.point(gx, gy);
      const double cell = grid.cellSize(p.z);
      const double wgt = cell * cell;
      const double up = ux * p.x + uy * p.y + uz * p.z + upOffset;
      const double across = ax * p.x + ay * p.y + az * p.z;
      minUp = std::min(minUp, up), maxUp = std::max(maxUp, up);
      minA = std::min(minA, across), maxA = std::max(maxA, across);
      sw += wgt;
      sx += wgt * p.x, sy += wgt * p.y, sz += wgt * p.z;
      sxx += wgt * p.x * p.x, sxy += wgt * p.x * p.y, sxz += wgt * p.x * p.z;
      syy += wgt * p.y * p.y, syz += wgt * p.y * p.z, szz += wgt * p.z * p.z;
    }
  }
  if (sw <= 0) return shape;
  shape.area = sw;
  shape.heightExtent = maxUp - minUp;
  shape.width = maxA - minA;
  shape.top = maxUp;
  const double mx = sx / sw, my = sy / sw, mz = sz / sw;
  shape.centre = {static_cast<float>(mx), static_cast<float>(my), static_cast<float>(mz)};
  const double cov[3][3] = {{sxx / sw - mx * mx, sxy / sw - mx * my, sxz / sw - mx * mz},
                            {sxy / sw - mx * my, syy / sw - my * my, syz / sw - my * mz},
                            {sxz / sw - mx * mz, syz / sw - my * mz, szz / sw - mz * mz}};
  const auto e = symmetricEigenvalues(cov);
  shape.thickness = std::sqrt(std::max(0.0, e[0]));
  shape.sheetSize = 2 * std::sqrt(std::max(0.0, e[1]));
  const double box = shape.width * shape.heightExtent;
  shape.fill = box > 0 ? shape.area / box : 0;
  shape.touchesTop = part.minY == 0;
  shape.touchesBottom = part.maxY == grid.height - 1;
  shape.touchesSide = part.minX == 0 || part.maxX == grid.width - 1;

  // Seen width of the band just below the highest point.
  double bandArea = 0;
  for (int gy = part.minY; gy <= part.maxY; ++gy) {
    for (int gx = part.minX; gx <= part.maxX; ++gx) {
      if (labels[static_cast<size_t>(gy) * grid.width + gx] != label) continue;
      const Point3 p = grid.point(gx, gy);
      if (ux * p.x + uy * p.y + uz * p.z + upOffset < maxUp - s.topBand) continue;
      const double cell = grid.cellSize(p.z);
      bandArea += cell * cell;
    }
  }
  shape.topBandWidth = bandArea / s.topBand;
  return shape;
}

bool looksLikePerson(const PartShape& shape, const PersonSettings& s) {
  if (shape.area < s.minArea) return false;
  if (std::max(shape.heightExtent, shape.width) < s.minExtent) return false;
  if (shape.heightExtent > s.maxHeightExtent || shape.width > s.maxWidth) return false;
  if (shape.hasFloor) {
    if (shape.top > s.maxTopAboveFloor) return false;
    if (!shape.touchesTop && shape.top < s.minTopAboveFloor) return false;
  }
  if (shape.thickness < s.flatThickness && shape.heightExtent < s.flatMaxHeight) return false;
  if (shape.thickness < s.sheetThickness && shape.sheetSize >= s.sheetMinSize && shape.fill >= s.sheetFill)
    return false;
  if (shape.fill >= s.blockFill && shape.width >= s.blockMinWidth) return false;
  if (!shape.touchesTop && shape.topBandWidth > s.maxTopBandWidth) return false;
  return true;
}

bool couldBePerson(const PartShape& shape, const PersonSettings& s) {
  if (shape.area < s.keepArea) return false;
  if (shape.heightExtent > s.maxHeightExtent || shape.width > s.maxWidth) return false;
  if (shape.hasFloor && shape.top > s.maxTopAboveFloor) return false;
  if (shape.thickness < s.flatThickness && shape.heightExtent < s.flatMaxHeight) return false;
  if (shape.thickness < s.sheetThickness && shape.sheetSize >= s.sheetMinSize && shape.fill >= s.sheetFill)
    return false;
  return true;
}

}  // namespace tracker
