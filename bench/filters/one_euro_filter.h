// The One Euro filter (Casiez, Roussel, Vogel, CHI 2012): a first-order low-pass filter whose
// cutoff rises with the speed of the signal, cutoff = minCutoff + beta * |speed|; the speed is itself
// low-passed at the derivative cutoff. Applied to each coordinate on its own, as its authors do.
#pragma once

#include <cmath>

#include "vec3.h"

namespace bench {

struct OneEuroParameters {
  double rateHz = 30.0;
  double minCutoffHz = 1.0;
  double beta = 0.0;  // per m/s
  double derivativeCutoffHz = 1.0;
};

class OneEuroFilter {
 public:
  explicit OneEuroFilter(OneEuroParameters p) : p_(p) {}

  Vec3 Push(const Vec3& raw) {
    return {axes_[0].Push(raw.x, p_), axes_[1].Push(raw.y, p_), axes_[2].Push(raw.z, p_)};
  }

 private:
  static double Alpha(double cutoffHz, double rateHz) {
    const double tau = 1.0 / (2.0 * M_PI * cutoffHz);
    return 1.0 / (1.0 + tau * rateHz);
  }

  struct Axis {
    bool started = false;
    double x = 0, dx = 0;

    double Push(double value, const OneEuroParameters& p) {
      if (!started) {
        started = true;
        x = value;
        dx = 0;
        return x;
      }
      const double rawSpeed = (value - x) * p.rateHz;
      dx += Alpha(p.derivativeCutoffHz, p.rateHz) * (rawSpeed - dx);
      const double cutoff = p.minCutoffHz + p.beta * std::fabs(dx);
      x += Alpha(cutoff, p.rateHz) * (value - x);
      return x;
    }
  };

  OneEuroParameters p_;
  Axis axes_[3];
};

}  // namespace bench
