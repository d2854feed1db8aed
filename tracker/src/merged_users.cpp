#include "tracker/src/merged_users.h"

#include "tracker/src/order_statistics.h"
#include "tracker/src/share_out.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <utility>

namespace tracker {

void splitMergedUsers(const DepthGrid& grid, const LastUsers& last, std::vector<uint16_t>& labels,
                      std::vector<Part>& parts, const MergedUserSettings& s) {
  const size_t n = labels.size();
  if (last.userCells.size() != n || last.depth.size() != n || grid.mm.size() != n) return;

  // Cells per (part, user of the last frame) that still show that user, and where they are. Few
  // parts hold a user: a short list searched in order is quicker than a map.
  struct Seeds {
    uint16_t label = 0;
    uint32_t user = 0;
    int cells = 0;
    double x = 0;                // mm, sum
    std::vector<double> depths;  // mm
    double depth = 0;            // mm: the median of `depths`, once all are in
  };
  auto stillShows = [&](size_t c) {
    return std::abs(grid.mm[c] - last.depth[c]) <= s.sameSurface.at(grid.mm[c]);
  };
  auto addCell = [&](Seeds& seed, size_t c) {
    const Point3 p = grid.point(static_cast<int>(c % static_cast<size_t>(grid.width)),
                                static_cast<int>(c / static_cast<size_t>(grid.width)));
    ++seed.cells;
    seed.x += p.x;
    seed.depths.push_back(p.z);
  };
  // The median, not the mean: cells of a body behind that a user took last frame would pull the
  // mean towards that body (450 mm behind, a quarter of the cells pull it 110 mm), and two people
  // passing close would be taken for one.
  auto settleDepth = [](Seeds& seed) {
    if (!seed.depths.empty()) seed.depth = median(seed.depths);
  };
  // A cell of a part where a missing user may show again: it shows no user of last frame any more,
  // and lies at the missing user's depth.
  auto showsMissing = [&](size_t c, const MissingUser& m) {
    return (last.userCells[c] == 0 || !stillShows(c)) && std::abs(grid.mm[c] - m.depth) <= s.missingLayer;
  };
  std::vector<Seeds> seeds;
  size_t lastFound = 0;
  for (size_t c = 0; c < n; ++c) {
    const uint32_t u = last.userCells[c];
    if (labels[c] == 0 || u == 0 || !stillShows(c)) continue;
    if (lastFound >= seeds.size() || seeds[lastFound].label != labels[c] || seeds[lastFound].user != u) {
      lastFound = static_cast<size_t>(
          std::find_if(seeds.begin(), seeds.end(),
                       [&](const Seeds& e) { return e.label == labels[c] && e.user == u; }) -
          seeds.begin());
      if (lastFound == seeds.size()) seeds.push_back({labels[c], u, 0, 0, {}, 0});
    }
    addCell(seeds[lastFound], c);
  }
  // A missing user seeds the parts that hold a user of last frame at another depth, where the cells
  // that show no user any more lie at the missing user's depth.
  const size_t lastUserSeeds = seeds.size();
  for (Seeds& seed : seeds) settleDepth(seed);
  for (const MissingUser& m : last.missing) {
    for (size_t c = 0; c < n; ++c) {
      if (labels[c] == 0 || !showsMissing(c, m)) continue;
      // Only beside a user of last frame who still shows there at another depth: at the same depth
      // the cells a user has just moved onto could not be told from the missing one.
      const bool besideUser = std::any_of(
          seeds.begin(), seeds.begin() + static_cast<std::ptrdiff_t>(lastUserSeeds), [&](const Seeds& e) {
            return e.label == labels[c] && e.cells >= s.minSeedCells &&
                   std::abs(e.depth - m.depth) >= s.minApart;
          });
      if (!besideUser) continue;
      auto it = std::find_if(seeds.begin(), seeds.end(),
                             [&](const Seeds& e) { return e.label == labels[c] && e.user == m.id; });
      if (it == seeds.end()) it = seeds.insert(seeds.end(), {labels[c], m.id, 0, 0, {}, 0});
      addCell(*it, c);
    }
  }
  for (size_t k = lastUserSeeds; k < seeds.size(); ++k) settleDepth(seeds[k]);
  auto seedOf = [&](uint16_t label, uint32_t user) -> const Seeds& {
    return *std::find_if(seeds.begin(), seeds.end(),
                         [&](const Seeds& e) { return e.label == label && e.user == user; });
  };
  // Per part, its users, most cells first; one standing too close to a user before it is a piece
  // of that user's body, not a person of its own.
  std::map<uint16_t, std::vector<std::pair<int, uint32_t>>> byCells;
  for (const Seeds& seed : seeds)
    if (seed.cells >= s.minSeedCells) byCells[seed.label].push_back({seed.cells, seed.user});
  std::vector<uint32_t> owner;
  std::vector<float> cost;
  for (auto& entry : byCells) {
    const uint16_t label = entry.first;  // named, not bound: lambdas below use it
    std::vector<std::pair<int, uint32_t>>& found = entry.second;
    if (found.size() < 2) continue;
    std::sort(found.begin(), found.end(), std::greater<>());
    std::vector<uint32_t> users;  // the first keeps the part's label
    for (const auto& f : found) {
      const Seeds& a = seedOf(label, f.second);
      const bool apart = std::all_of(users.begin(), users.end(), [&](uint32_t u) {
        const Seeds& b = seedOf(label, u);
        return std::abs(a.x / a.cells - b.x / b.cells) >= s.minApart ||
               std::abs(a.depth - b.depth) >= s.minApart;
      });
      if (apart) users.push_back(f.second);
    }
    if (users.size() < 2) continue;
    owner.resize(n);
    cost.resize(n);
    const Part part = parts[label - 1u];
    // Seeds: the cells that still show what a user showed there, numbered by the user's rank.
    for (int gy = part.minY; gy <= part.maxY; ++gy)
      for (int gx = part.minX; gx <= part.maxX; ++gx) {
        const size_t c = static_cast<size_t>(gy) * static_cast<size_t>(grid.width) + static_cast<size_t>(gx);
        if (labels[c] != label) continue;
        owner[c] = 0;
        const auto k = std::find(users.begin(), users.end(), last.userCells[c]);
        if (k != users.end() && stillShows(c)) {
          owner[c] = static_cast<uint32_t>(k - users.begin()) + 1;
          continue;
        }
        for (const MissingUser& m : last.missing) {
          const auto j = std::find(users.begin(), users.end(), m.id);
          if (j != users.end() && showsMissing(c, m)) owner[c] = static_cast<uint32_t>(j - users.begin()) + 1;
        }
      }
    shareOutPart(grid, labels, label, part, s.creaseDepth, owner, cost);

    divideByOwner(grid.width, labels, label, parts, owner, static_cast<uint32_t>(users.size()));
  }
}

}  // namespace tracker
