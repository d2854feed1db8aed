/*
 * Finds the points of a body farthest from a source point, measured along its surface.
 * extremities() runs spread() from the source, keeps that result in fromCentre_, then repeatedly
 * takes the farthest point and spreads again from it. Both work on distance_ and heap_: before
 * spread() runs, a source needs distance 0 and an entry in the heap.
 */
#include "tracker/src/geodesic.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tracker {

// Dijkstra over the 8-neighbour grid from every point whose distance_ is 0 (the sources), lowering
// distance_ wherever a shorter way is found.
void Geodesic::spread(const BodyPoints& body) {
  using Entry = std::pair<double, int>;
  std::make_heap(heap_.begin(), heap_.end(), std::greater<Entry>());
  static constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
  static constexpr int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
  const int width = body.gridWidth;
  const int height = width > 0 ? static_cast<int>(body.pointAt.size()) / width : 0;
  while (!heap_.empty()) {
    std::pop_heap(heap_.begin(), heap_.end(), std::greater<Entry>());
    const auto [d, i] = heap_.back();
    heap_.pop_back();
    // A point is pushed again each time its distance drops, so older, longer entries stay in the
    // heap and are passed over here.
    if (d > distance_[i]) continue;
    const Vec3& p = body.points[i];
    const int cell = body.cells[i];
    const int gx = cell % width, gy = cell / width;
    // Taken at the depth of the point being left: by default at 2000 mm, 50 + 2 · 11.6, about 73
    // mm.
    const double jump = settings_.jump.at(p.z());
    for (int k = 0; k < 8; ++k) {
      const int nx = gx + kDx[k], ny = gy + kDy[k];
      if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
      const int j = body.pointAt[ny * width + nx];
      if (j < 0) continue;
      const Vec3& q = body.points[j];
      if (std::abs(q.z() - p.z()) > jump) continue;
      const double nd = d + (q - p).norm();
      if (distance_[j] >= 0 && distance_[j] <= nd) continue;
      distance_[j] = nd;
      heap_.push_back({nd, j});
      std::push_heap(heap_.begin(), heap_.end(), std::greater<Entry>());
    }
  }
}

void Geodesic::extremities(const BodyPoints& body, int source, std::vector<Extremity>& out) {
  out.clear();
  const size_t n = body.points.size();
  distance_.assign(n, -1);
  if (source < 0 || static_cast<size_t>(source) >= n) {
    fromCentre_ = distance_;
    return;
  }
  heap_.clear();
  distance_[source] = 0;
  heap_.push_back({0.0, source});
  spread(body);
  fromCentre_ = distance_;
  const double blob2 = settings_.blobRadius * settings_.blobRadius;
  for (int e = 0; e < settings_.maxExtremities; ++e) {
    int far = -1;
    for (size_t i = 0; i < n; ++i)
      if (distance_[i] >= 0 && (far < 0 || distance_[i] > distance_[far])) far = static_cast<int>(i);
    // After the first round distance_ measures to the nearest of the centre and the tips found, so
    // this also stops at a tip too close to an earlier one.
    if (far < 0 || distance_[far] < settings_.minDistance) break;
    Extremity x;
    x.tip = body.points[far];
    x.distance = fromCentre_[far];
    {
      const int width = body.gridWidth, height = static_cast<int>(body.pointAt.size()) / width;
      const int gx = body.cells[far] % width, gy = body.cells[far] / width;
      x.onEdge = gx == 0 || gy == 0 || gx == width - 1 || gy == height - 1;
    }
    Vec3 sum = Vec3::Zero();
    int count = 0;
    // With the default 70 mm radius, a tip 900 mm from the centre gathers points at 760 mm or
    // more. The tip itself qualifies, so count is at least 1.
    for (size_t i = 0; i < n; ++i)
      if (fromCentre_[i] >= x.distance - 2 * settings_.blobRadius &&
          (body.points[i] - x.tip).squaredNorm() <= blob2)
        sum += body.points[i], ++count;
    x.blob = sum / count;
    out.push_back(x);
    // The next extremity is the point farthest from the centre and from every tip so far.
    distance_[far] = 0;
    // distance_ is not reset: spread() only lowers values, so just the points nearer to this tip
    // than to the earlier sources change.
    heap_.assign(1, {0.0, far});
    spread(body);
  }
}

}  // namespace tracker
