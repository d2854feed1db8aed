// What the whole-body fit minimises: the sum of its terms, each in a file of its own with its
// weight and units. A term left out (no prediction yet, no floor seen) adds nothing.
#pragma once

#include "tracker/src/floor_plane.h"
#include "tracker/src/pose/collision_term.h"
#include "tracker/src/pose/data_term.h"
#include "tracker/src/pose/free_space_term.h"
#include "tracker/src/pose/limits_term.h"
#include "tracker/src/pose/time_term.h"

#include <array>
#include <optional>
#include <vector>

namespace tracker {

struct PoseObjectiveSettings {
  DataTermSettings data;
  FreeSpaceTermSettings freeSpace;
  TimeTermSettings time;
  LimitsTermSettings limits;
  CollisionTermSettings collision;
};

struct PoseObjective {
  BodyProportions body;
  BodyCapsules capsules;
  std::vector<Vec3> points;                            // mm: the person's points, thinned
  std::vector<CapsuleSet> pointParts;                  // per point, when parts are known
  std::array<bool, kBodyCapsules> matched;             // capsules the points may lie on
  std::optional<std::array<Vec3, kJoints>> predicted;  // mm: where the last frames put the joints
  const Silhouette* silhouette = nullptr;              // the user's outline in the picture
  std::optional<FloorPlane> floor;
  PoseObjectiveSettings settings;

  explicit PoseObjective(const BodyProportions& proportions)
      : body(proportions), capsules(bodyFitCapsules(proportions)) {
    matched.fill(true);
  }

  // Sums the terms at `pose` into `equations` (derivatives included if it asks for them).
  void evaluate(const Pose& pose, NormalEquations& equations) const;
};

}  // namespace tracker
