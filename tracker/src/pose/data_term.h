// Data term: the person's points lie on the body's surface. Each point is matched to the capsule
// whose surface is nearest it; its residual is its distance from that surface (negative inside).
// A point whose part of the body is known (the body-part forest) is matched among that part's
// capsules only, and pulls them from farther: a point on the left forearm draws the left arm to it
// even where the right arm lies nearer.
#pragma once

#include "tracker/src/body_model.h"
#include "tracker/src/pose/normal_equations.h"

#include <array>
#include <vector>

namespace tracker {

struct DataTermSettings {
  double weight = 1;       // per point, on residuals in mm
  double huber = 20;       // mm: residuals beyond this count linearly
  double reach = 150;      // mm: a point farther than this from every surface pulls nothing
  double partReach = 400;  // mm: the same for a point of a known part, from its part's surfaces
};

// Capsules as bits: bit c for capsule c of BodyCapsules. 0: any capsule.
using CapsuleSet = uint32_t;

// Only capsules marked in `matched` take points (legs below the picture's edge take none).
// pointParts, when not empty, holds each point's capsules (0 where its part is not known).
void addDataTerm(const PlacedBody& placed, const JointJacobians& jacobians, const BodyCapsules& capsules,
                 const std::array<bool, kBodyCapsules>& matched, const std::vector<Vec3>& points,
                 const std::vector<CapsuleSet>& pointParts, const DataTermSettings& settings,
                 NormalEquations& equations);

}  // namespace tracker
