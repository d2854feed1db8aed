// Holt double-exponential smoothing of a joint position, in the form skeleton-tracking SDKs ship
// it: a jitter radius that damps small moves first, exponential smoothing of position and trend,
// a prediction ahead along the trend, and a clamp on how far the output may stray from the input.
#pragma once

#include "vec3.h"

namespace bench {

struct HoltParameters {
  double smoothing = 0.5;      // 0 follows the input, towards 1 smooths more
  double correction = 0.5;     // how fast the trend follows the input
  double prediction = 0.5;     // frames predicted ahead
  double jitterRadius = 0.05;  // m
  double maxDeviation = 0.04;  // m
};

class HoltFilter {
 public:
  explicit HoltFilter(HoltParameters p = {}) : p_(p) {}

  Vec3 Push(const Vec3& raw) {
    Vec3 filtered, trend;
    if (frames_ == 0) {
      filtered = raw;
      trend = {};
    } else if (frames_ == 1) {
      filtered = (raw + lastRaw_) * 0.5;
      trend = (filtered - lastFiltered_) * p_.correction + lastTrend_ * (1.0 - p_.correction);
    } else {
      // Inside the jitter radius the input is pulled towards the last output.
      Vec3 input = raw;
      const double jump = Length(raw - lastFiltered_);
      if (jump <= p_.jitterRadius)
        input = raw * (jump / p_.jitterRadius) + lastFiltered_ * (1.0 - jump / p_.jitterRadius);
      filtered = input * (1.0 - p_.smoothing) + (lastFiltered_ + lastTrend_) * p_.smoothing;
      trend = (filtered - lastFiltered_) * p_.correction + lastTrend_ * (1.0 - p_.correction);
    }
    Vec3 predicted = filtered + trend * p_.prediction;
    const double deviation = Length(predicted - raw);
    if (deviation > p_.maxDeviation)
      predicted = predicted * (p_.maxDeviation / deviation) + raw * (1.0 - p_.maxDeviation / deviation);
    lastRaw_ = raw;
    lastFiltered_ = filtered;
    lastTrend_ = trend;
    ++frames_;
    return predicted;
  }

 private:
  HoltParameters p_;
  int frames_ = 0;
  Vec3 lastRaw_, lastFiltered_, lastTrend_;
};

}  // namespace bench
