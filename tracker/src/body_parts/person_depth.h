// A person's depth cut out of the grid, and the depth-comparison feature the body-part forest
// splits on. Training and the tracker read depth through these alone, so both see the same thing.
#pragma once

#include "tracker/src/depth_grid.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tracker {

// Depth read wherever a probe leaves the person (the room, another person, off the picture):
// farther than any body, so "off the body" is one side of a threshold.
constexpr float kOffPersonDepth = 10000;  // mm

// The person's cells in their bounding box, every other cell off the person. A border of
// off-person cells all round lets a probe anywhere be clamped onto it rather than tested.
class PersonDepth {
 public:
  int left = 0, top = 0;  // grid cell of (0, 0)
  int width = 0, height = 0;
  float cellSizePerMm = 0;  // as DepthGrid's

  // A box of width × height cells, none of them the person's yet.
  void reset(int boxLeft, int boxTop, int boxWidth, int boxHeight, float boxCellSizePerMm) {
    left = boxLeft, top = boxTop, width = boxWidth, height = boxHeight, cellSizePerMm = boxCellSizePerMm;
    depth_.assign(static_cast<size_t>(width + 2) * static_cast<size_t>(height + 2), kOffPersonDepth);
  }
  void set(int x, int y, uint16_t mm) { depth_[slot(x, y)] = mm == 0 ? kOffPersonDepth : mm; }
  bool empty() const { return width == 0 || height == 0; }
  bool onPerson(int x, int y) const { return at(x, y) < kOffPersonDepth; }

  float at(int x, int y) const {
    return depth_[slot(std::min(std::max(x, -1), width), std::min(std::max(y, -1), height))];
  }

 private:
  size_t slot(int x, int y) const {
    return static_cast<size_t>(y + 1) * static_cast<size_t>(width + 2) + static_cast<size_t>(x + 1);
  }
  std::vector<float> depth_ = std::vector<float>(4, kOffPersonDepth);  // mm, (width + 2) × (height + 2)
};

// Cuts out the cells whose owner is `owner` (the segmenter's user ids, or a drawing's truth).
void cutOutPerson(const DepthGrid& grid, const std::vector<uint32_t>& owners, uint32_t owner,
                  PersonDepth& out);

// f = d(p + u / d(p)) − d(p + v / d(p)): two depths at offsets given in mm on the body (x right, y
// down in the picture), turned into cells at the pixel's own depth so the feature means the same
// near and far.
struct DepthFeature {
  int16_t ux = 0, uy = 0, vx = 0, vy = 0;  // mm
};

// The nearest whole number, halves rounded up: floor(v + 0.5) without a call into the maths
// library (the forest's walk takes four of these per node).
inline int nearestCell(float v) {
  const float up = v + 0.5f;
  const int i = static_cast<int>(up);  // towards zero
  return up < static_cast<float>(i) ? i - 1 : i;
}

// cellsPerMm = 1 / (cellSizePerMm · z) of the pixel (x, y), at depth z.
inline float featureValue(const PersonDepth& d, int x, int y, float cellsPerMm, DepthFeature f) {
  auto cell = [&](int16_t offset) { return nearestCell(offset * cellsPerMm); };
  return d.at(x + cell(f.ux), y + cell(f.uy)) - d.at(x + cell(f.vx), y + cell(f.vy));
}

}  // namespace tracker
