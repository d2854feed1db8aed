/*
 * Splits one labelled part among numbered owners: shareOutPart grows the seeds over it by a
 * shortest-path search, and divideByOwner turns owner numbers into labels and recounts cells and
 * bounds. A caller may also fill owner itself and use only the second step. Both visit just the
 * part's bounding box, so that box must enclose all its cells.
 */
#include "tracker/src/share_out.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <queue>
#include <utility>

namespace tracker {

void shareOutPart(const DepthGrid& grid, const std::vector<uint16_t>& labels, uint16_t label,
                  const Part& part, double creaseDepth, std::vector<uint32_t>& owner,
                  std::vector<float>& cost) {
  using Entry = std::pair<float, size_t>;
  // std::greater puts the lowest cost on top, as Dijkstra's algorithm needs.
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
  const size_t w = static_cast<size_t>(grid.width);
  for (int gy = part.minY; gy <= part.maxY; ++gy)
    for (int gx = part.minX; gx <= part.maxX; ++gx) {
      const size_t c = static_cast<size_t>(gy) * w + static_cast<size_t>(gx);
      if (labels[c] != label) continue;
      cost[c] = owner[c] != 0 ? 0.0F : std::numeric_limits<float>::infinity();
      if (owner[c] != 0) open.push({0.0F, c});
    }
  while (!open.empty()) {
    const float d = open.top().first;
    const size_t c = open.top().second;
    open.pop();
    // Queue entries are not updated in place, so one whose cell was since reached more cheaply is
    // skipped here.
    if (d > cost[c]) continue;
    const int x = static_cast<int>(c % w), y = static_cast<int>(c / w);
    auto visit = [&](int nx, int ny) {
      if (nx < part.minX || nx > part.maxX || ny < part.minY || ny > part.maxY) return;
      const size_t n = static_cast<size_t>(ny) * w + static_cast<size_t>(nx);
      if (labels[n] != label) return;
      // With creaseDepth 50, a neighbour 100 deeper costs 1 + 2 = 3, as much as three level cells.
      const float step = 1.0F + static_cast<float>(std::abs(grid.mm[n] - grid.mm[c]) / creaseDepth);
      // Strict, so on a tie the first owner to arrive keeps the cell, and seeds at cost 0 never
      // change hands.
      if (d + step < cost[n]) {
        cost[n] = d + step;
        owner[n] = owner[c];
        open.push({cost[n], n});
      }
    };
    visit(x - 1, y);
    visit(x + 1, y);
    visit(x, y - 1);
    visit(x, y + 1);
  }
}

void divideByOwner(int gridWidth, std::vector<uint16_t>& labels, uint16_t label, std::vector<Part>& parts,
                   const std::vector<uint32_t>& owner, uint32_t owners) {
  // A copy, because push_back below may move the elements of parts.
  const Part part = parts[label - 1u];
  // The bounds start inverted, so the first cell counted sets all four.
  const Part empty{0, part.maxX, part.minX, part.maxY, part.minY};
  // Owners 0 and 1 keep the old label, as does any owner left over when the labels run out.
  std::vector<uint16_t> labelOf(owners + 1, label);
  // With 4 parts and 3 owners, owners 2 and 3 get labels 5 and 6.
  for (uint32_t k = 2; k <= owners && parts.size() < std::numeric_limits<uint16_t>::max() - 1u; ++k) {
    parts.push_back(empty);
    labelOf[k] = static_cast<uint16_t>(parts.size());
  }
  Part kept = empty;
  for (int gy = part.minY; gy <= part.maxY; ++gy)
    for (int gx = part.minX; gx <= part.maxX; ++gx) {
      const size_t c = static_cast<size_t>(gy) * static_cast<size_t>(gridWidth) + static_cast<size_t>(gx);
      if (labels[c] != label) continue;
      const uint16_t to = owner[c] <= owners ? labelOf[owner[c]] : label;
      labels[c] = to;
      Part& p = to == label ? kept : parts[to - 1u];
      ++p.cells;
      p.minX = std::min(p.minX, gx), p.maxX = std::max(p.maxX, gx);
      p.minY = std::min(p.minY, gy), p.maxY = std::max(p.maxY, gy);
    }
  // Written last, since the old entry's share was gathered in kept; if no cell stayed, it has 0
  // cells and inverted bounds.
  parts[label - 1u] = kept;
}

}  // namespace tracker
