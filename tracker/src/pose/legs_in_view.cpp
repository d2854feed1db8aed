/*
 * Compares the points' extent along the upright with the length from head top to hips plus a
 * margin.
 */
#include "tracker/src/pose/legs_in_view.h"

#include <algorithm>
#include <limits>

namespace tracker {

bool legsInView(const std::vector<Vec3>& points, bool cutByLowerEdge, const Vec3& up,
                const BodyProportions& body, const LegsInViewSettings& settings) {
  if (!cutByLowerEdge) return true;
  // Without points the extent is minus infinity, so a body cut by the edge gets false.
  double top = -std::numeric_limits<double>::infinity(), bottom = -top;
  for (const Vec3& p : points) top = std::max(top, p.dot(up)), bottom = std::min(bottom, p.dot(up));
  const double headTopToHips =
      settings.headTopAboveHead + body.headToNeck + body.neckToTorso + body.torsoToHips;
  return top - bottom >= headTopToHips + settings.hipsInView;
}

}  // namespace tracker
