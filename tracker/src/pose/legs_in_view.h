// Whether a person's legs are in the picture. A body the picture's lower edge cuts above its hips
// (someone sitting close at a desk) shows no legs: what lies along that edge is the trunk's or what
// it rests on, and legs that took points there would be pulled onto it. A body cut lower down (the
// feet of someone far off, seen from high up) keeps its legs.
#pragma once

#include "tracker/src/body_model.h"

#include <vector>

namespace tracker {

struct LegsInViewSettings {
  double hipsInView = 100;        // mm: the lower edge must cut at least this far below the hips
  double headTopAboveHead = 100;  // mm: the top of the head above the head joint
};

// `points`: the person's points (mm); `cutByLowerEdge`: some of them lie on the picture's lowest
// row; `up`: the floor's upright (unit).
bool legsInView(const std::vector<Vec3>& points, bool cutByLowerEdge, const Vec3& up,
                const BodyProportions& body, const LegsInViewSettings& settings = {});

}  // namespace tracker
