/*
 * Walks each tree from its root to a leaf by depth comparisons around one cell, then averages the
 * leaves reached.
 */
#include "tracker/src/body_parts/part_forest.h"

namespace tracker {

void PartForest::classify(const PersonDepth& d, int x, int y, PartDistribution& out) const {
  out.fill(0);
  if (trees.empty()) return;
  // The cell's depth divides here, so it must not be 0.
  const float cellsPerMm = 1.0f / (d.cellSizePerMm * d.at(x, y));
  for (const PartTree& tree : trees) {
    int32_t n = 0;
    for (;;) {
      const ForestNode& node = tree.nodes[static_cast<size_t>(n)];
      if (node.left < 0) {
        // Leaf numbers are stored as −1, −2, −3 for leaves 0, 1, 2, which keeps 0 and up for
        // nodes.
        const PartDistribution& leaf = tree.leaves[static_cast<size_t>(-node.left - 1)];
        for (int c = 0; c < kPartClasses; ++c) out[c] += leaf[c];
        break;
      }
      n = featureValue(d, x, y, cellsPerMm, node.feature) < node.threshold ? node.left : node.left + 1;
    }
  }
  const float share = 1.0f / static_cast<float>(trees.size());
  for (float& p : out) p *= share;
}

}  // namespace tracker
