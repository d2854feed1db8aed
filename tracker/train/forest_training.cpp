#include "tracker/train/forest_training.h"

#include "tracker/train/parallel_for.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace tracker::train {
namespace {

using Counts = std::array<uint32_t, kPartClasses>;

// Entropy of a class histogram, in bits, times its total (so a split's children add up).
double weightedEntropy(const Counts& counts, uint32_t total) {
  if (total == 0) return 0;
  double h = 0;
  for (uint32_t n : counts)
    if (n > 0) h -= n * std::log2(static_cast<double>(n) / total);
  return h;
}

float valueAt(const std::vector<PersonDepth>& images, const TrainingSample& s, DepthFeature f) {
  return featureValue(images[s.image], s.x, s.y, s.cellsPerMm, f);
}

struct Split {
  double gain = 0;
  DepthFeature feature;
  float threshold = 0;
};

DepthFeature randomFeature(std::mt19937& rng, const TreeSettings& settings) {
  std::uniform_int_distribution<int> offset(-settings.maxOffset, settings.maxOffset);
  std::uniform_real_distribution<double> unit(0, 1);
  DepthFeature f;
  f.ux = static_cast<int16_t>(offset(rng)), f.uy = static_cast<int16_t>(offset(rng));
  if (unit(rng) >= settings.ownDepthShare)
    f.vx = static_cast<int16_t>(offset(rng)), f.vy = static_cast<int16_t>(offset(rng));
  return f;
}

// The best split of samples [begin, end) by the features and thresholds drawn for this node.
Split bestSplit(const std::vector<PersonDepth>& images, const std::vector<TrainingSample>& samples,
                size_t begin, size_t end, const TreeSettings& settings, std::mt19937& rng) {
  // The samples the split is judged on: all, or an even spread of them in a large node.
  const size_t n = end - begin;
  const size_t judged = std::min(n, static_cast<size_t>(settings.searchSamples));
  std::vector<uint32_t> pick(judged);
  for (size_t i = 0; i < judged; ++i) pick[i] = static_cast<uint32_t>(begin + i * n / judged);
  Counts all{};
  for (uint32_t i : pick) ++all[samples[i].part];
  const double parent = weightedEntropy(all, static_cast<uint32_t>(judged));

  const int F = settings.features, T = settings.thresholds;
  std::vector<DepthFeature> features(static_cast<size_t>(F));
  std::vector<float> thresholds(static_cast<size_t>(F) * T);
  std::uniform_int_distribution<size_t> anySample(0, judged - 1);
  for (int f = 0; f < F; ++f) {
    features[f] = randomFeature(rng, settings);
    float* t = &thresholds[static_cast<size_t>(f) * T];
    for (int k = 0; k < T; ++k) t[k] = valueAt(images, samples[pick[anySample(rng)]], features[f]);
    std::sort(t, t + T);
  }

  std::vector<Split> best(static_cast<size_t>(F));
  auto judge = [&](size_t f) {
    const float* t = &thresholds[static_cast<size_t>(f) * T];
    // counts[b]: samples with exactly b thresholds at or below their value.
    std::vector<Counts> counts(static_cast<size_t>(T) + 1, Counts{});
    for (uint32_t i : pick) {
      const float v = valueAt(images, samples[i], features[f]);
      const size_t bin = static_cast<size_t>(std::upper_bound(t, t + T, v) - t);
      ++counts[bin][samples[i].part];
    }
    Counts left{};
    uint32_t leftTotal = 0;
    Split& mine = best[static_cast<size_t>(f)];
    for (int k = 0; k < T; ++k) {
      // Left: value below t[k], i.e. at most k thresholds at or below it.
      for (int c = 0; c < kPartClasses; ++c) {
        left[c] += counts[static_cast<size_t>(k)][c];
        leftTotal += counts[static_cast<size_t>(k)][c];
      }
      if (leftTotal == 0 || leftTotal == judged) continue;
      Counts right;
      for (int c = 0; c < kPartClasses; ++c) right[c] = all[c] - left[c];
      const double gain = parent - weightedEntropy(left, leftTotal) -
                          weightedEntropy(right, static_cast<uint32_t>(judged) - leftTotal);
      if (gain > mine.gain) mine = {gain, features[f], t[k]};
    }
  };
  // Threads pay only where a node has much to judge; each feature's best split is kept apart.
  constexpr size_t kWorthThreads = 200000;  // sample-feature pairs
  if (judged * static_cast<size_t>(F) > kWorthThreads) {
    parallelFor(static_cast<size_t>(F), judge);
  } else {
    for (size_t f = 0; f < static_cast<size_t>(F); ++f) judge(f);
  }
  Split chosen;
  for (const Split& s : best)
    if (s.gain > chosen.gain) chosen = s;  // first of equals: the same whatever the threads did
  return chosen;
}

}  // namespace

PartTree growTree(const std::vector<PersonDepth>& images, std::vector<TrainingSample>& samples,
                  const TreeSettings& settings, uint32_t seed) {
  PartTree tree;
  struct Open {
    size_t node, begin, end;
    int depth;
  };
  tree.nodes.emplace_back();
  std::vector<Open> open{{0, 0, samples.size(), 0}};
  while (!open.empty()) {
    const Open o = open.back();
    open.pop_back();
    // Each node's draws depend on the seed and the node alone.
    std::mt19937 rng(seed * 2654435761u + static_cast<uint32_t>(o.node));
    Counts counts{};
    for (size_t i = o.begin; i < o.end; ++i) ++counts[samples[i].part];
    const size_t n = o.end - o.begin;
    const bool pure = std::count_if(counts.begin(), counts.end(), [](uint32_t c) { return c > 0; }) <= 1;
    Split split;
    if (!pure && o.depth < settings.maxDepth && n >= static_cast<size_t>(2 * settings.minSamples))
      split = bestSplit(images, samples, o.begin, o.end, settings, rng);
    if (split.gain <= 0) split.threshold = -kOffPersonDepth;  // no split: every sample goes right
    const auto middle = std::partition(
        samples.begin() + o.begin, samples.begin() + o.end,
        [&](const TrainingSample& s) { return valueAt(images, s, split.feature) < split.threshold; });
    const size_t cut = static_cast<size_t>(middle - samples.begin());
    const bool leaf = split.gain <= 0 || cut - o.begin < static_cast<size_t>(settings.minSamples) ||
                      o.end - cut < static_cast<size_t>(settings.minSamples);
    if (leaf) {
      PartDistribution d{};
      for (int c = 0; c < kPartClasses; ++c) d[c] = static_cast<float>(counts[c]) / static_cast<float>(n);
      tree.nodes[o.node].left = -static_cast<int32_t>(tree.leaves.size()) - 1;
      tree.leaves.push_back(d);
      continue;
    }
    const size_t left = tree.nodes.size();
    tree.nodes[o.node] = {split.feature, split.threshold, static_cast<int32_t>(left)};
    tree.nodes.emplace_back();
    tree.nodes.emplace_back();
    open.push_back({left + 1, cut, o.end, o.depth + 1});
    open.push_back({left, o.begin, cut, o.depth + 1});
  }
  return tree;
}

}  // namespace tracker::train
