#include "tracker/src/pose/data_term.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tracker {

void addDataTerm(const PlacedBody& placed, const JointJacobians& jacobians, const BodyCapsules& capsules,
                 const std::array<bool, kBodyCapsules>& matched, const std::vector<Vec3>& points,
                 const std::vector<CapsuleSet>& pointParts, const DataTermSettings& settings,
                 NormalEquations& equations) {
  // Each matched capsule's segment, once for all points.
  struct Segment {
    Vec3 a, ab;
    double inverseLength2, radius;  // 1/|ab|², 0 for a sphere
    int capsule;
    uint32_t unknowns;
  };
  std::array<Segment, kBodyCapsules> segments;
  int count = 0;
  for (int c = 0; c < kBodyCapsules; ++c) {
    if (!matched[c]) continue;
    const Capsule& capsule = capsules[static_cast<size_t>(c)];
    const Vec3& a = placed.joints[index(capsule.a)];
    const Vec3 ab = placed.joints[index(capsule.b)] - a;
    const double len2 = ab.squaredNorm();
    segments[static_cast<size_t>(count++)] = {a,
                                              ab,
                                              len2 > 0 ? 1 / len2 : 0.0,
                                              capsule.radius,
                                              c,
                                              unknownsMoving(capsule.a) | unknownsMoving(capsule.b)};
  }
  for (size_t i = 0; i < points.size(); ++i) {
    const Vec3& p = points[i];
    const CapsuleSet part = pointParts.empty() ? 0 : pointParts[i];
    const double reach = part != 0 ? settings.partReach : settings.reach;
    // The nearest surface, comparing squared distances to the axes: the root is taken only when a
    // capsule comes nearer than the best so far.
    double best = std::numeric_limits<double>::infinity();
    const Segment* nearest = nullptr;
    double along = 0;  // where on the nearest capsule's segment, 0 at a, 1 at b
    Vec3 onAxis;
    for (int k = 0; k < count; ++k) {
      const Segment& s = segments[static_cast<size_t>(k)];
      if (part != 0 && (part & 1u << s.capsule) == 0) continue;
      const double within = best + s.radius;  // the axis must come nearer than this
      if (within <= 0) continue;
      const double t = std::clamp((p - s.a).dot(s.ab) * s.inverseLength2, 0.0, 1.0);
      const Vec3 q = s.a + t * s.ab;
      const double d2 = (p - q).squaredNorm();
      if (d2 >= within * within) continue;
      best = std::sqrt(d2) - s.radius, nearest = &s, along = t, onAxis = q;
    }
    if (nearest == nullptr || best > reach) {
      // Not the body's, as far as this pose goes: it costs as much as a point at the reach, and
      // pulls nothing; a pose that explains it does better.
      equations.addSparse(0, nullptr, reach, settings.weight, settings.huber);
      continue;
    }
    const Capsule& capsule = capsules[static_cast<size_t>(nearest->capsule)];
    const uint32_t unknowns = nearest->unknowns;
    double values[kPoseDofs];
    if (equations.withDerivatives) {
      const Vec3 offset = p - onAxis;
      const double size = offset.norm();
      if (size <= 1e-9) {
        std::fill(values, values + kPoseDofs, 0.0);  // on the axis: no normal to move along
      } else {
        // The surface point moves with the segment; the residual by its move along the normal.
        const Vec3 normal = offset / size;
        const auto& ja = jacobians[index(capsule.a)];
        const auto& jb = jacobians[index(capsule.b)];
        int n = 0;
        for (int i = 0; i < kPoseDofs; ++i)
          if ((unknowns & (1u << i)) != 0)
            values[n++] = -normal.dot((1 - along) * ja.col(i) + along * jb.col(i));
      }
    }
    equations.addSparse(unknowns, values, best, settings.weight, settings.huber);
  }
}

}  // namespace tracker
