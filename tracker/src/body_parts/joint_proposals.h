// Where each joint is, from the parts of a person's points: per class, the densest place of its
// points weighted by their probability and by the body area a point stands for (z²), found by mean
// shift, then moved behind the surface to where the joint lies inside the body.
#pragma once

#include "tracker/src/body_model.h"
#include "tracker/src/body_parts/part_forest.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tracker {

struct JointProposal {
  Vec3 position = Vec3::Zero();  // mm
  double weight = 0;             // the mode's density: 0 when no point shows the joint's part
};
using JointProposals = std::array<JointProposal, kJoints>;

struct ProposalSettings {
  // mm: the kernel's reach. It weighs a point by (1 − d²/reach²)², about as a Gaussian of 65 mm
  // would, without an exponential per point and step.
  double reach = 120;
  float minProbability = 0.2f;  // points less likely to show the part take no part in its search
  int seeds = 6;                // mean-shift starts per class, at its heaviest points
  int steps = 10;               // at most, per start
  double settled = 1;           // mm: a step shorter than this ends the start's search
  uint32_t classes = ~0u;       // bit c set: class c's joint is wanted (the search costs per class)
};

JointProposals proposeJoints(const std::vector<Vec3>& points, const std::vector<PartDistribution>& parts,
                             const std::array<float, kPartClasses>& depthBehindSurface,
                             const ProposalSettings& settings = {});

}  // namespace tracker
