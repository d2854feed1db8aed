// Grows one tree of the body-part forest from labelled cells of drawn people: at each node, random
// depth-comparison features and thresholds are tried and the split that gains the most
// information about the part is kept (Shotton et al., CVPR 2011).
#pragma once

#include "tracker/src/body_parts/part_forest.h"

#include <cstdint>
#include <vector>

namespace tracker::train {

struct TrainingSample {
  uint32_t image;    // into the images
  uint16_t x, y;     // cell of that image
  uint8_t part;      // class, < kPartClasses
  float cellsPerMm;  // 1 / (cell size at the cell's depth)
};

struct TreeSettings {
  int maxDepth = 20;
  int minSamples = 20;         // a node with fewer samples is a leaf
  int features = 500;          // candidate features per node
  int thresholds = 24;         // candidate thresholds per feature, from the node's own values
  int searchSamples = 20000;   // the split is chosen on at most this many of a node's samples
  int maxOffset = 700;         // mm: a probe lies at most this far from its cell, each way
  double ownDepthShare = 0.5;  // share of features comparing a probe with the cell's own depth
};

// `samples` is reordered. Same samples, settings and seed: the same tree, however many threads.
PartTree growTree(const std::vector<PersonDepth>& images, std::vector<TrainingSample>& samples,
                  const TreeSettings& settings, uint32_t seed);

}  // namespace tracker::train
