#include "sensor_noise.h"

#include "render.h"

#include <cmath>

namespace simsensor {

namespace {

// Focal length (px) of a picture this wide, from the sensor's field of view.
double focalPx(uint32_t width) { return width / (2.0 * std::tan(kHorizontalFov / 2)); }

// The sensor measures at 640 px wide whatever it delivers: its disparity constant f * b (px mm).
const double kDisparityMm640 = focalPx(640) * kProjectorBaselineMm;

uint64_t mix(uint64_t x) {  // splitmix64's finaliser
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// Standard normal values at the centres of 4096 equal-probability bins: one table look-up per
// pixel instead of logarithms and cosines (tails end at 3.7 sigma).
constexpr int kNormalBits = 12;
struct NormalTable {
  double value[1 << kNormalBits];
  NormalTable() {
    for (int i = 0; i < (1 << kNormalBits); ++i) {
      const double p = (i + 0.5) / (1 << kNormalBits);
      double lo = -10, hi = 10;  // solve Phi(x) = p by bisection
      for (int k = 0; k < 80; ++k) {
        const double mid = (lo + hi) / 2;
        (0.5 * std::erfc(-mid / std::sqrt(2.0)) < p ? lo : hi) = mid;
      }
      value[i] = (lo + hi) / 2;
    }
  }
};
const NormalTable kNormal;

constexpr int kDropoutBits = 24;
const uint64_t kDropoutBelow = static_cast<uint64_t>(kDropoutRate * (1 << kDropoutBits));

}  // namespace

double quantisationStepMm(double zMm) { return zMm * zMm * kDisparityStepPx / kDisparityMm640; }

double noiseSigmaMm(double zMm) {
  const double m = zMm / 1000 - kNoiseStartM;
  return kNoiseSigmaMm + kNoiseGrowthMmPerM2 * m * m;
}

void castProjectorShadow(std::vector<uint16_t>& depth, uint32_t width, uint32_t height) {
  // A pixel at column u and depth z is lit by the projector column u + k/z (k = f b). A surface is
  // in shadow when a nearer one to its left already reaches its projector column.
  const double k = focalPx(width) * kProjectorBaselineMm;
  for (uint32_t y = 0; y < height; ++y) {
    uint16_t* row = depth.data() + static_cast<size_t>(y) * width;
    double reach = -1e300;
    for (uint32_t u = 0; u < width; ++u) {
      if (row[u] == 0) continue;
      const double p = u + k / row[u];
      if (reach > p + kShadowTolerancePx) row[u] = 0;
      else reach = p;
    }
  }
}

void addSensorNoise(std::vector<uint16_t>& depth, uint32_t width, uint32_t height, uint32_t seed,
                    uint64_t frame) {
  castProjectorShadow(depth, width, height);
  const uint64_t key = mix(mix(seed) ^ frame);
  const double levels = 1 / kDisparityStepPx;
  for (size_t i = 0; i < depth.size(); ++i) {
    if (depth[i] == 0) continue;
    const uint64_t r = mix(key ^ i);
    if ((r >> (64 - kDropoutBits)) < kDropoutBelow) {
      depth[i] = 0;
      continue;
    }
    const double z = depth[i];
    const double noisy = z + noiseSigmaMm(z) * kNormal.value[r & ((1u << kNormalBits) - 1)];
    if (!(noisy > 1)) {
      depth[i] = 0;
      continue;
    }
    const double disparity = std::round(kDisparityMm640 / noisy * levels) / levels;
    const double measured = disparity > 0 ? std::round(kDisparityMm640 / disparity) : 0;
    depth[i] = measured >= 1 && measured < kMaxDepthMm ? static_cast<uint16_t>(measured) : 0;
  }
}

}  // namespace simsensor
