/*
 * Computes order statistics; quantiles sort a by-value copy, so the caller's order survives.
 */
#include "stats.h"

#include <algorithm>
#include <cmath>

namespace bench {

double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(values.size())));
  // Ranks count from 1: four values at q 0.5 give rank 2, index 1.
  return values[rank == 0 ? 0 : rank - 1];
}

double Max(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

}  // namespace bench
