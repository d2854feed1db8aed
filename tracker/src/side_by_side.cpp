#include "tracker/src/side_by_side.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tracker {

namespace {

constexpr double kNone = -std::numeric_limits<double>::infinity();

// Per grid column of a part: the highest point above the floor (or the sensor), where across it lies,
// and the seen area.
struct Column {
  double top = kNone;
  double across = 0;
  double area = 0;
};

}  // namespace

void splitSideBySide(const DepthGrid& grid, const std::optional<FloorPlane>& floor,
                     std::vector<uint16_t>& labels, std::vector<Part>& parts, const SideBySideSettings& s) {
  const size_t original = parts.size();
  std::vector<Column> columns;
  for (size_t i = 0; i < original && parts.size() < std::numeric_limits<uint16_t>::max(); ++i) {
    const Part part = parts[i];
    const auto label = static_cast<uint16_t>(i + 1);
    const int w = part.maxX - part.minX + 1;
    columns.assign(static_cast<size_t>(w), {});
    double total = 0, minAcross = 1e30, maxAcross = -1e30;
    for (int gy = part.minY; gy <= part.maxY; ++gy)
      for (int gx = part.minX; gx <= part.maxX; ++gx) {
        if (labels[static_cast<size_t>(gy) * grid.width + gx] != label) continue;
        const Point3 p = grid.point(gx, gy);
        const double up = floor ? floor->height(p) : p.y;
        const double cell = grid.cellSize(p.z);
        Column& c = columns[static_cast<size_t>(gx - part.minX)];
        if (up > c.top) c.top = up, c.across = p.x;
        c.area += cell * cell;
        total += cell * cell;
        minAcross = std::min(minAcross, static_cast<double>(p.x)),
        maxAcross = std::max(maxAcross, static_cast<double>(p.x));
      }
    // Two heads must be seen: a part that runs out of the top of the picture is left whole.
    if (maxAcross - minAcross < s.minPartWidth || part.minY == 0) continue;

    // The highest column, then the highest beyond a valley on either side of it.
    size_t first = 0;
    for (size_t c = 1; c < columns.size(); ++c)
      if (columns[c].top > columns[first].top) first = c;
    size_t bestCut = 0;
    double bestTop = kNone;
    for (size_t c = 0; c < columns.size(); ++c) {
      if (columns[c].top == kNone || std::abs(columns[c].across - columns[first].across) < s.minHeadDistance)
        continue;
      const size_t lo = std::min(c, first), hi = std::max(c, first);
      size_t cut = lo;
      double valley = 1e30;
      for (size_t k = lo + 1; k < hi; ++k)
        if (columns[k].top < valley) valley = columns[k].top, cut = k;  // an empty column lies lowest
      const double lower = std::min(columns[c].top, columns[first].top);
      if (cut == lo || valley > lower - s.minDip) continue;
      if (columns[c].top > bestTop) bestTop = columns[c].top, bestCut = cut;
    }
    if (bestTop == kNone) continue;
    double left = 0;
    for (size_t c = 0; c < bestCut; ++c) left += columns[c].area;
    const double right = total - left - columns[bestCut].area;
    if (left < s.minSideShare * total || right < s.minSideShare * total) continue;

    // Each side's top is a head, not a raised hand: wide enough just below its highest point.
    const int cutX = part.minX + static_cast<int>(bestCut);
    double peak[2] = {kNone, kNone};
    for (size_t c = 0; c < columns.size(); ++c) {
      if (c == bestCut) continue;
      double& p = peak[c < bestCut ? 0 : 1];
      p = std::max(p, columns[c].top);
    }
    double band[2] = {0, 0};
    for (int gy = part.minY; gy <= part.maxY; ++gy)
      for (int gx = part.minX; gx <= part.maxX; ++gx) {
        if (gx == cutX || labels[static_cast<size_t>(gy) * grid.width + gx] != label) continue;
        const Point3 p = grid.point(gx, gy);
        const int side = gx < cutX ? 0 : 1;
        const double up = floor ? floor->height(p) : p.y;
        const double cell = grid.cellSize(p.z);
        if (up >= peak[side] - s.headBand) band[side] += cell * cell;
      }
    if (band[0] / s.headBand < s.minHeadWidth || band[1] / s.headBand < s.minHeadWidth) continue;

    // The columns beyond the cut become a part of their own.
    Part a{0, part.maxX, part.minX, part.maxY, part.minY}, b = a;
    const auto newLabel = static_cast<uint16_t>(parts.size() + 1);
    for (int gy = part.minY; gy <= part.maxY; ++gy)
      for (int gx = part.minX; gx <= part.maxX; ++gx) {
        uint16_t& l = labels[static_cast<size_t>(gy) * grid.width + gx];
        if (l != label) continue;
        Part& into = gx > cutX ? b : a;
        if (gx > cutX) l = newLabel;
        ++into.cells;
        into.minX = std::min(into.minX, gx), into.maxX = std::max(into.maxX, gx);
        into.minY = std::min(into.minY, gy), into.maxY = std::max(into.maxY, gy);
      }
    if (a.cells == 0 || b.cells == 0) continue;
    parts[i] = a;
    parts.push_back(b);
  }
}

}  // namespace tracker
