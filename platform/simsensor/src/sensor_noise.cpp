#include "sensor_noise.h"

#include "render.h"

#include <cmath>

namespace simsensor {

namespace {

constexpr double kTwoPi = 6.283185307179586;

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

// A uniform number in (0, 1) from 53 random bits.
double uniform(uint64_t bits) { return (static_cast<double>(bits >> 11) + 0.5) / 9007199254740992.0; }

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

void addSensorNoise(std::vector<uint16_t>& depth, uint32_t width, uint32_t height, uint32_t seed, uint64_t frame) {
  castProjectorShadow(depth, width, height);
  const uint64_t key = mix(mix(seed) ^ frame);
  const double levels = 1 / kDisparityStepPx;
  for (size_t i = 0; i < depth.size(); ++i) {
    if (depth[i] == 0) continue;
    const uint64_t r1 = mix(key ^ (2 * i)), r2 = mix(key ^ (2 * i + 1));
    if (uniform(mix(r1 ^ r2)) < kDropoutRate) {
      depth[i] = 0;
      continue;
    }
    const double z = depth[i];
    const double gauss = std::sqrt(-2 * std::log(uniform(r1))) * std::cos(kTwoPi * uniform(r2));  // Box-Muller
    const double noisy = z + noiseSigmaMm(z) * gauss;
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
