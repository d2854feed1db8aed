// Order statistics of a set of measurements.
#pragma once

#include <vector>

namespace bench {

// The q-quantile (0..1) by nearest rank; 0 for an empty set.
double Quantile(std::vector<double> values, double q);
inline double Median(const std::vector<double>& v) { return Quantile(v, 0.5); }
double Max(const std::vector<double>& values);

}  // namespace bench
