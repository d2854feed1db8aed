#include "parts.h"

#include "floor_plane.h"

#include <cstdlib>
#include <limits>

namespace tracker {

void findParts(const DepthGrid& grid, const std::vector<uint8_t>& foreground, std::vector<uint16_t>& labels,
               std::vector<Part>& parts, const PartSettings& s) {
  const int w = grid.width, h = grid.height;
  labels.assign(grid.mm.size(), 0);
  parts.clear();
  std::vector<int> stack;
  std::vector<int> members;
  // Labels are 16 bits: the grid cannot hold that many parts of minCells each, but guard anyway.
  const size_t maxParts = std::numeric_limits<uint16_t>::max() - 1;
  for (int start = 0; start < w * h; ++start) {
    if (!foreground[start] || labels[start]) continue;
    const uint16_t label = static_cast<uint16_t>(parts.size() + 1);
    Part part{0, w, -1, h, -1};
    members.clear();
    stack.assign(1, start);
    labels[start] = label;
    while (!stack.empty()) {
      const int c = stack.back();
      stack.pop_back();
      members.push_back(c);
      const int x = c % w, y = c / w;
      part.minX = std::min(part.minX, x), part.maxX = std::max(part.maxX, x);
      part.minY = std::min(part.minY, y), part.maxY = std::max(part.maxY, y);
      const int z = grid.mm[c];
      const double limit = s.edgeBase + s.edgeSteps * depthStep(z);
      auto visit = [&](int n) {
        if (foreground[n] && !labels[n] && std::abs(grid.mm[n] - z) <= limit) {
          labels[n] = label;
          stack.push_back(n);
        }
      };
      if (x > 0) visit(c - 1);
      if (x + 1 < w) visit(c + 1);
      if (y > 0) visit(c - w);
      if (y + 1 < h) visit(c + w);
    }
    part.cells = static_cast<int>(members.size());
    if (part.cells < s.minCells || parts.size() >= maxParts) {
      // Keep the cells marked as visited-and-dropped so they are not started from again.
      for (int m : members) labels[m] = std::numeric_limits<uint16_t>::max();
      continue;
    }
    parts.push_back(part);
  }
  for (uint16_t& l : labels)
    if (l == std::numeric_limits<uint16_t>::max()) l = 0;
}

}  // namespace tracker
