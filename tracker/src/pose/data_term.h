// Data term: the person's points lie on the body's surface. Each point is matched to the capsule
// whose surface is nearest it; its residual is its distance from that surface (negative inside).
#pragma once

#include "tracker/src/body_model.h"
#include "tracker/src/pose/normal_equations.h"

#include <array>
#include <vector>

namespace tracker {

struct DataTermSettings {
  double weight = 1;   // per point, on residuals in mm
  double huber = 20;   // mm: residuals beyond this count linearly
  double reach = 150;  // mm: a point farther than this from every surface pulls nothing
};

// Only capsules marked in `matched` take points (legs below the picture's edge take none).
void addDataTerm(const PlacedBody& placed, const JointJacobians& jacobians, const BodyCapsules& capsules,
                 const std::array<bool, kBodyCapsules>& matched, const std::vector<Vec3>& points,
                 const DataTermSettings& settings, NormalEquations& equations);

}  // namespace tracker
