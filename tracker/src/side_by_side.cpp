#include "tracker/src/side_by_side.h"

#include "tracker/src/share_out.h"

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

// A head's top: the highest point within headHalfWidth across, and rounded (lower towards its
// sides), as the corner of a shoulder or an arm held out is not.
bool roundTop(const std::vector<Column>& columns, size_t c, const SideBySideSettings& s) {
  const Column& h = columns[c];
  // Measured from the middle of the top's flat stretch (the tops step by a cell's height).
  double sum = 0;
  int flat = 0;
  for (const Column& k : columns)
    if (k.top != kNone && k.top >= h.top - 1 && std::abs(k.across - h.across) <= s.headHalfWidth)
      sum += k.across, ++flat;
  const double middle = sum / flat;
  for (size_t k = 0; k < columns.size(); ++k) {
    if (columns[k].top == kNone || k == c) continue;
    const double across = std::abs(columns[k].across - middle);
    if (across <= s.headHalfWidth &&
        columns[k].top > h.top - (across >= s.roundFrom * s.headHalfWidth ? s.headRound : 0))
      return false;
  }
  return true;
}

// A shoulder beside a head, on its right or its left: a point at least minDip lower, between
// headHalfWidth and shoulderReach across.
bool shoulderBeside(const std::vector<Column>& columns, size_t c, bool right, const SideBySideSettings& s) {
  for (size_t k = 0; k < columns.size(); ++k) {
    if (columns[k].top == kNone || (k > c) != right) continue;
    const double across = std::abs(columns[k].across - columns[c].across);
    if (across > s.headHalfWidth && across <= s.shoulderReach && columns[k].top <= columns[c].top - s.minDip)
      return true;
  }
  return false;
}

// The shorter of two people side by side: a head beside the highest column `first` with its shoulder
// on the far side. Seeds at both heads; the part is shared out between them if each share is a
// body and each head is a head.
void splitBesideShorter(const DepthGrid& grid, const std::optional<FloorPlane>& floor,
                        const std::vector<Column>& columns, size_t first, double total, uint16_t label,
                        std::vector<uint16_t>& labels, std::vector<Part>& parts, const SideBySideSettings& s,
                        std::vector<uint32_t>& owner, std::vector<float>& cost) {
  size_t head = columns.size();
  for (size_t c = 0; c < columns.size(); ++c) {
    const Column& h = columns[c];
    if (h.top == kNone || std::abs(h.across - columns[first].across) < s.minHeadDistance) continue;
    if (head < columns.size() && columns[head].top >= h.top) continue;
    if (roundTop(columns, c, s) && shoulderBeside(columns, c, c > first, s)) head = c;
  }
  // The highest point is the taller one's head, not a hand raised above it.
  if (head == columns.size() || !roundTop(columns, first, s) ||
      !shoulderBeside(columns, first, first > head, s))
    return;

  // Seeds: a strip down each body's axis, under the head (people side by side stand upright), and
  // the head's top band for its width.
  owner.resize(labels.size());
  cost.resize(labels.size());
  const Part part = parts[label - 1u];
  const size_t heads[2] = {first, head};
  double band[2] = {0, 0};
  for (int gy = part.minY; gy <= part.maxY; ++gy)
    for (int gx = part.minX; gx <= part.maxX; ++gx) {
      const size_t c = static_cast<size_t>(gy) * grid.width + gx;
      if (labels[c] != label) continue;
      owner[c] = 0;
      const Point3 p = grid.point(gx, gy);
      const double up = floor ? floor->height(p) : p.y;
      for (int k = 0; k < 2; ++k) {
        const Column& h = columns[heads[k]];
        const double across = std::abs(p.x - h.across);
        if (across <= s.headHalfWidth && up >= h.top - s.headBand)
          band[k] += grid.cellSize(p.z) * grid.cellSize(p.z);
        if (across <= s.axisHalfWidth) owner[c] = static_cast<uint32_t>(k) + 1;
      }
      // Above the shorter one's head is the taller one.
      if (up > columns[head].top + s.aboveHead) owner[c] = 1;
    }
  if (band[0] / s.headBand < s.minShorterHeadWidth || band[1] / s.headBand < s.minShorterHeadWidth) return;
  shareOutPart(grid, labels, label, part, s.creaseDepth, owner, cost);
  // Each share is a body: a good part of the whole, standing on what the whole stands on (or cut by
  // the picture's edge where the whole is).
  double share[2] = {0, 0}, lowest[2] = {-kNone, -kNone}, partLowest = -kNone;
  for (int gy = part.minY; gy <= part.maxY; ++gy)
    for (int gx = part.minX; gx <= part.maxX; ++gx) {
      const size_t c = static_cast<size_t>(gy) * grid.width + gx;
      if (labels[c] != label || owner[c] == 0) continue;
      const Point3 p = grid.point(gx, gy);
      const double cell = grid.cellSize(p.z), up = floor ? floor->height(p) : p.y;
      share[owner[c] - 1] += cell * cell;
      lowest[owner[c] - 1] = std::min(lowest[owner[c] - 1], up);
      partLowest = std::min(partLowest, up);
    }
  if (share[0] < s.minSideShare * total || share[1] < s.minSideShare * total) return;
  if (lowest[0] > partLowest + s.maxFootGap || lowest[1] > partLowest + s.maxFootGap) return;
  divideByOwner(grid.width, labels, label, parts, owner, 2);
}

}  // namespace

void splitSideBySide(const DepthGrid& grid, const std::optional<FloorPlane>& floor,
                     std::vector<uint16_t>& labels, std::vector<Part>& parts, const SideBySideSettings& s) {
  const size_t original = parts.size();
  std::vector<Column> columns;
  std::vector<uint32_t> owner;  // sized when a part is shared out
  std::vector<float> cost;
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
      // Both tops are heads with a shoulder on their outer side: not a hand held up beside the head.
      if (!roundTop(columns, c, s) || !roundTop(columns, first, s) ||
          !shoulderBeside(columns, c, c > first, s) || !shoulderBeside(columns, first, first > c, s))
        continue;
      if (columns[c].top > bestTop) bestTop = columns[c].top, bestCut = cut;
    }
    if (bestTop == kNone) {
      splitBesideShorter(grid, floor, columns, first, total, label, labels, parts, s, owner, cost);
      continue;
    }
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
    owner.resize(labels.size());
    for (int gy = part.minY; gy <= part.maxY; ++gy)
      for (int gx = part.minX; gx <= part.maxX; ++gx)
        owner[static_cast<size_t>(gy) * grid.width + gx] = gx > cutX ? 2 : 1;
    divideByOwner(grid.width, labels, label, parts, owner, 2);
  }
}

}  // namespace tracker
