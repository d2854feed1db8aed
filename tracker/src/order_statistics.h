// Medians and high quantiles of measured values: robust against the odd stray point of a depth map.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tracker {

// The top of a body (of the head, for someone upright): this share of its points lie below it.
constexpr double kTopOfBodyShare = 0.995;

// The middle value (the upper one of an even count). `values` must not be empty.
inline double median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The value `share` of the way up the sorted values (0.995: the top, less the highest stray points).
// `values` must not be empty.
inline double quantile(std::vector<double> values, double share) {
  const size_t at = static_cast<size_t>(share * (values.size() - 1));
  std::nth_element(values.begin(), values.begin() + at, values.end());
  return values[at];
}

}  // namespace tracker
