#include "tracker/src/parts.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace tracker {

namespace {

uint16_t findRoot(std::vector<uint16_t>& parent, uint16_t a) {
  while (parent[a] != a) a = parent[a] = parent[parent[a]];
  return a;
}

// Along each row and each column, a part, then cells that are nearer or have no depth, then another
// part at the first one's depth: the two are one body behind an occluder (a person seen either side
// of someone nearer, or above and below an arm or a table in front).
void joinAcrossOccluders(const DepthGrid& grid, std::vector<uint16_t>& labels, std::vector<Part>& parts,
                         const PartSettings& s) {
  if (parts.size() < 2) return;
  std::vector<uint16_t> parent(parts.size() + 1);
  for (size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<uint16_t>(i);
  bool joined = false;
  // One line of `length` cells from `start`, `stride` cells apart.
  auto scanLine = [&](size_t start, size_t stride, int length) {
    auto label = [&](int i) { return labels[start + i * stride]; };
    auto depth = [&](int i) { return static_cast<int>(grid.mm[start + i * stride]); };
    for (int x = 0; x + 1 < length; ++x) {
      if (!label(x) || label(x + 1) == label(x)) continue;
      // End of a run of part label(x) at depth depth(x): look on across the gap.
      const int here = depth(x);
      const double maxGap = s.maxOccluderWidth / grid.cellSize(here);
      // Across anything but this part (nearer things, holes, the background) to the next part at
      // this depth; joined only if something nearer was crossed.
      const double nearer = s.occluderInFront.at(here);
      const double same = s.occludedJoin.at(here);
      bool occluded = false;
      int g = x + 1;
      for (; g < length && g - x <= maxGap && label(g) != label(x); ++g) {
        if (label(g) && std::abs(depth(g) - here) <= same) break;
        occluded |= label(g) != 0 && depth(g) < here - nearer;
      }
      if (g >= length || g - x > maxGap || label(g) == label(x) || !occluded) continue;
      const uint16_t a = findRoot(parent, label(x)), b = findRoot(parent, label(g));
      if (a != b) parent[std::max(a, b)] = std::min(a, b), joined = true;
    }
  };
  const size_t width = static_cast<size_t>(grid.width);
  for (int y = 0; y < grid.height; ++y) scanLine(static_cast<size_t>(y) * width, 1, grid.width);
  for (int x = 0; x < grid.width; ++x) scanLine(static_cast<size_t>(x), width, grid.height);
  if (!joined) return;
  // Renumber: roots keep their order, members take their root's new number.
  std::vector<uint16_t> renumber(parent.size(), 0);
  std::vector<Part> merged;
  for (size_t i = 1; i < parent.size(); ++i) {
    const uint16_t r = findRoot(parent, static_cast<uint16_t>(i));
    if (r == i) {
      merged.push_back(parts[i - 1]);
      renumber[i] = static_cast<uint16_t>(merged.size());
    } else {
      Part& m = merged[renumber[r] - 1];
      const Part& p = parts[i - 1];
      m.cells += p.cells;
      m.minX = std::min(m.minX, p.minX), m.maxX = std::max(m.maxX, p.maxX);
      m.minY = std::min(m.minY, p.minY), m.maxY = std::max(m.maxY, p.maxY);
      renumber[i] = renumber[r];
    }
  }
  for (uint16_t& l : labels) l = renumber[l];
  parts = std::move(merged);
}

}  // namespace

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
      const double limit = s.edge.at(z);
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
  joinAcrossOccluders(grid, labels, parts, s);
}

}  // namespace tracker
