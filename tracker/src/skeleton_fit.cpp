#include "skeleton_fit.h"

namespace tracker {

SkeletonFit::SkeletonFit(const BodyProportions& body) : body_(body) {}

// Placeholder until the body model is fitted: every joint at the person's centre.
bool SkeletonFit::update(const PersonView& view) {
  double sx = 0, sy = 0, sz = 0;
  int n = 0;
  for (int gy = 0; gy < view.grid.height; ++gy)
    for (int gx = 0; gx < view.grid.width; ++gx)
      if (view.userCells[static_cast<size_t>(gy) * view.grid.width + gx] == view.user) {
        const Point3 p = view.grid.point(gx, gy);
        sx += p.x, sy += p.y, sz += p.z, ++n;
      }
  if (n == 0) {
    for (JointEstimate& j : skeleton_.joints) j.confidence = kNotInView;
    return false;
  }
  for (JointEstimate& j : skeleton_.joints)
    j = {{static_cast<float>(sx / n), static_cast<float>(sy / n), static_cast<float>(sz / n)}, kInferred};
  started_ = true;
  return true;
}

}  // namespace tracker
