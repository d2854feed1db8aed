/*
 * Measures a labelled part in millimetres and decides from those measures whether it can be a
 * person. describePart() fills a PartShape in two passes over the part's cells; the caller may
 * then set cameIn before asking for a verdict. looksLikePerson() is the strict test,
 * couldBePerson() the looser one for existing users, and mayBePerson() looks only at the top edge,
 * the width and the head. They share hasHead(), and the first two consult headJudged() so that a
 * head out of view does not count against a part.
 */
#include "tracker/src/person_shape.h"

#include <Eigen/Core>
#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>

namespace tracker {

PartShape describePart(const DepthGrid& grid, const std::vector<uint16_t>& labels, uint16_t label,
                       const Part& part, const std::optional<FloorPlane>& floor, const PersonSettings& s) {
  PartShape shape;
  shape.hasFloor = floor.has_value();
  // Up: the floor's normal where the floor is known, else the sensor's own up.
  const double ux = floor ? floor->nx : 0, uy = floor ? floor->ny : 1, uz = floor ? floor->nz : 0;
  // Without a floor the offset is 0, so `top` is then relative to the sensor and not a height
  // above the floor.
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
      // Weighted by the surface a cell covers, which grows with distance; otherwise the nearer
      // side of a part, with more cells per area, would pull the centre and spreads towards
      // itself.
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
  // No cell carries the label: the measures stay 0 and the divisions by the total weight below are
  // avoided.
  if (sw <= 0) return shape;
  shape.area = sw;
  shape.heightExtent = maxUp - minUp;
  shape.width = maxA - minA;
  shape.top = maxUp;
  const double mx = sx / sw, my = sy / sw, mz = sz / sw;
  shape.centre = {static_cast<float>(mx), static_cast<float>(my), static_cast<float>(mz)};
  Eigen::Matrix3d cov;
  // Covariance as the mean of the products less the product of the means, so one pass over the
  // cells is enough.
  cov << sxx / sw - mx * mx, sxy / sw - mx * my, sxz / sw - mx * mz,  //
      sxy / sw - mx * my, syy / sw - my * my, syz / sw - my * mz,     //
      sxz / sw - mx * mz, syz / sw - my * mz, szz / sw - mz * mz;
  // Variances along the part's principal axes, ascending: the least gives its thickness, the middle
  // one the size of the sheet it makes.
  const Eigen::Vector3d e =
      Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(cov, Eigen::EigenvaluesOnly).eigenvalues();
  // Rounding can leave the least variance of a perfectly flat part slightly below 0, hence the
  // clamp before the root.
  shape.thickness = std::sqrt(std::max(0.0, e[0]));
  shape.sheetSize = 2 * std::sqrt(std::max(0.0, e[1]));
  const double box = shape.width * shape.heightExtent;
  shape.fill = box > 0 ? shape.area / box : 0;
  shape.touchesTop = part.minY == 0;
  shape.touchesBottom = part.maxY == grid.height - 1;
  shape.touchesSide = part.minX == 0 || part.maxX == grid.width - 1;

  // Seen widths of the band just below the highest point and of the shoulders' band.
  double bandArea = 0, shoulderArea = 0;
  // A second pass, because both bands are measured down from the highest point, known only once
  // the first pass is over.
  for (int gy = part.minY; gy <= part.maxY; ++gy) {
    for (int gx = part.minX; gx <= part.maxX; ++gx) {
      if (labels[static_cast<size_t>(gy) * grid.width + gx] != label) continue;
      const Point3 p = grid.point(gx, gy);
      const double below = maxUp - (ux * p.x + uy * p.y + uz * p.z + upOffset);
      const double cell = grid.cellSize(p.z);
      if (below <= s.topBand) {
        bandArea += cell * cell;
        shape.topAtSide |= gx == 0 || gx == grid.width - 1;
      }
      if (below >= s.shoulderBandFrom && below < s.shoulderBandTo) shoulderArea += cell * cell;
    }
  }
  // Area over band height gives the mean seen width, with gaps left out: 30,000 mm² in the 150 mm
  // band is 200 mm.
  shape.topBandWidth = bandArea / s.topBand;
  shape.shoulderBandWidth = shoulderArea / (s.shoulderBandTo - s.shoulderBandFrom);
  return shape;
}

// With the default ratio of 1.25, a top band 200 mm wide needs a shoulder band of at least 250 mm.
bool hasHead(const PartShape& shape, const PersonSettings& s) {
  return shape.topBandWidth >= s.minTopBandWidth &&
         shape.shoulderBandWidth >= s.minShoulderToTop * shape.topBandWidth;
}

// Whether the head can be judged: the top of the part is in view, not cut by the picture's top or
// side edge, and the shoulders' band too unless the part goes on below the picture.
static bool headJudged(const PartShape& shape, const PersonSettings& s) {
  // By default a part cut by the lower edge with only 300 mm in view is not judged, as the
  // shoulder band ends 400 mm down.
  return !shape.touchesTop && !shape.topAtSide &&
         !(shape.touchesBottom && shape.heightExtent < s.shoulderBandTo);
}

bool mayBePerson(const PartShape& shape, const PersonSettings& s) {
  return !shape.touchesTop && shape.width <= s.maxWaitingWidth && hasHead(shape, s);
}

bool looksLikePerson(const PartShape& shape, const PersonSettings& s) {
  if (shape.area < s.minArea) return false;
  // Either side may be the long one, so a body lying down or cut low by the picture passes too.
  if (std::max(shape.heightExtent, shape.width) < s.minExtent) return false;
  if (shape.heightExtent > s.maxHeightExtent || shape.width > s.maxWidth) return false;
  if (shape.hasFloor) {
    if (shape.top > s.maxTopAboveFloor) return false;
    const bool seatedChild = shape.top >= s.minSeatedTopAboveFloor && shape.thickness >= s.flatThickness &&
                             shape.topBandWidth <= s.maxSeatedTopBandWidth &&
                             shape.shoulderBandWidth >= s.minSeatedShoulderWidth && headJudged(shape, s) &&
                             hasHead(shape, s);
    // Where the picture's top cuts the part, its real top is higher than measured, so being too
    // low proves nothing. By default the seated child exception matters only for tops from 900 up
    // to 1050 mm.
    if (!shape.touchesTop && shape.top < s.minTopAboveFloor && !seatedChild) return false;
  }
  if (shape.thickness < s.flatThickness && shape.heightExtent < s.flatMaxHeight &&
      !(headJudged(shape, s) && hasHead(shape, s)) && !(shape.touchesSide && shape.cameIn))
    return false;
  if (shape.thickness < s.sheetThickness && shape.sheetSize >= s.sheetMinSize && shape.fill >= s.sheetFill)
    return false;
  if (shape.fill >= s.blockFill && shape.width >= s.blockMinWidth) return false;
  // Applies even where the head cannot be judged, such as when the top band reaches the side edge.
  if (!shape.touchesTop && shape.topBandWidth > s.maxTopBandWidth) return false;
  // Last, a missing head rejects the part only where it would have been seen; otherwise the
  // earlier tests decide.
  if (headJudged(shape, s) && !hasHead(shape, s)) return false;
  return true;
}

// Leaves out the least extent, the least height above the floor, the block and the top band tests,
// since a user half hidden or crouching may fail them.
bool couldBePerson(const PartShape& shape, const PersonSettings& s) {
  if (shape.area < s.keepArea) return false;
  if (shape.heightExtent > s.maxHeightExtent || shape.width > s.maxWidth) return false;
  if (shape.hasFloor && shape.top > s.maxTopAboveFloor) return false;
  // Here touching the side is enough to be let off, without cameIn; the sheet test below still
  // applies there.
  if (!shape.touchesSide && shape.thickness < s.flatThickness && shape.heightExtent < s.flatMaxHeight &&
      !(headJudged(shape, s) && hasHead(shape, s)))
    return false;
  if (shape.thickness < s.sheetThickness && shape.sheetSize >= s.sheetMinSize && shape.fill >= s.sheetFill)
    return false;
  return true;
}

}  // namespace tracker
