// A randomised decision forest that tells which part of the body a person's depth cell shows, from
// depth comparisons around it alone. Its classes are the skeleton's joints: class c is the body's
// surface nearer joint c than any other joint of the same limb or of the trunk (the head, both
// halves of each limb about its middle joint, and so on), so a class's cells gather round its joint.
#pragma once

#include "tracker/src/body_parts/person_depth.h"
#include "tracker/src/skeleton.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tracker {

constexpr int kPartClasses = kJoints;
using PartDistribution = std::array<float, kPartClasses>;  // sums to 1

// A split: feature value below the threshold goes to `left`, else to left + 1. A negative `left`
// ends the walk at leaf −left − 1.
struct ForestNode {
  DepthFeature feature;
  float threshold = 0;  // mm
  int32_t left = -1;
};

struct PartTree {
  std::vector<ForestNode> nodes;  // the root first; children always after their parent
  std::vector<PartDistribution> leaves;
};

struct PartForest {
  std::vector<PartTree> trees;
  // The joint lies this far behind the surface its class's cells show, along the line of sight
  // (learned with the trees).
  std::array<float, kPartClasses> depthBehindSurface{};  // mm

  // The mean of the trees' distributions at cell (x, y) of `d`, whose depth is not 0.
  void classify(const PersonDepth& d, int x, int y, PartDistribution& out) const;
};

}  // namespace tracker
