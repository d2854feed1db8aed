/*
 * For each class asked for, turns the points likely to show it into weighted samples, climbs from
 * several heavy starts to a peak of their density, and moves the densest peak away from the camera
 * by that class's depth. A class that is masked out or has no likely point keeps weight 0 and a
 * zero position.
 */
#include "tracker/src/body_parts/joint_proposals.h"

#include <algorithm>

namespace tracker {

// `parts` must hold an entry for every point, as both are read with the same index.
JointProposals proposeJoints(const std::vector<Vec3>& points, const std::vector<PartDistribution>& parts,
                             const std::array<float, kPartClasses>& depthBehindSurface,
                             const ProposalSettings& settings) {
  JointProposals proposals{};
  const double inverseReach2 = 1 / (settings.reach * settings.reach);
  struct Weighted {
    Vec3 p;
    double w;
  };
  std::vector<Weighted> mine;
  for (int c = 0; c < kPartClasses; ++c) {
    if ((settings.classes & 1u << c) == 0) continue;
    mine.clear();
    for (size_t i = 0; i < points.size(); ++i) {
      const float p = parts[i][static_cast<size_t>(c)];
      if (p < settings.minProbability) continue;
      const double z = points[i].z() / 1000;  // m: a cell covers z² of body
      // At 2 m a point counts four times as much as at 1 m, since the same patch of body fills a
      // quarter of the cells there.
      mine.push_back({points[i], p * z * z});
    }
    if (mine.empty()) continue;
    // Heaviest first, because the starts below are picked in this order.
    std::sort(mine.begin(), mine.end(), [](const Weighted& a, const Weighted& b) { return a.w > b.w; });
    // Kernel density at x, and the weighted mean the next step moves to.
    auto shift = [&](const Vec3& x, double& density) {
      Vec3 sum = Vec3::Zero();
      density = 0;
      for (const Weighted& m : mine) {
        // With a reach of 120 mm, a point 60 mm away gives 1 − 3600/14400 = 0.75 and so counts
        // 0.5625 of its weight; from 120 mm on it counts nothing.
        const double near = 1 - (m.p - x).squaredNorm() * inverseReach2;
        if (near <= 0) continue;
        const double k = m.w * near * near;
        sum += k * m.p, density += k;
      }
      return density > 0 ? Vec3(sum / density) : x;
    };
    std::vector<Vec3> seeds;
    for (const Weighted& m : mine) {
      if (static_cast<int>(seeds.size()) == settings.seeds) break;
      const bool apart = std::all_of(seeds.begin(), seeds.end(), [&](const Vec3& s) {
        return (s - m.p).squaredNorm() * inverseReach2 > 0.25;  // half a reach apart
      });
      if (apart) seeds.push_back(m.p);
    }
    JointProposal& best = proposals[static_cast<size_t>(c)];
    for (Vec3 x : seeds) {
      double density = 0;
      for (int step = 0; step < settings.steps; ++step) {
        const Vec3 next = shift(x, density);
        const double moved = (next - x).norm();
        x = next;
        if (moved < settings.settled) break;
      }
      // The loop's density belongs to the place before its last move, so it is taken again where
      // the search ended.
      shift(x, density);
      if (density > best.weight) best.position = x, best.weight = density;
    }
    // Points are relative to the camera, so the position's own direction is the line of sight.
    // Weight 0 means there is no position to move.
    if (best.weight > 0)
      best.position += best.position.normalized() * depthBehindSurface[static_cast<size_t>(c)];
  }
  return proposals;
}

}  // namespace tracker
