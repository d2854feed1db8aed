#include "tracker/eval/body_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace tracker::eval {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kShapeSeed = 20261216;
constexpr int kHeightLevels = 8, kGirthLevels = 4;
// The average build (simsensor::BodyBuild): floor to the top of its head, and its waist capsule.
constexpr double kAverageHeightMm = 1000 + 250 + 240 + 190 + 105;
constexpr double kAverageWaistRadiusMm = 140;
constexpr double kAnkleAboveFloorMm = 80;  // the average build's ankle, scaled with the height
constexpr double kHipBelowWaistMm = 60;    // where the body model hangs the hips
constexpr double kLevelJitter = 0.35;      // of a level's step, either way

// A number in [0, 1) from the generator's raw output: the same on every standard library.
double uniform(std::mt19937& rng) { return rng() / 4294967296.0; }
double between(std::mt19937& rng, double lo, double hi) { return lo + (hi - lo) * uniform(rng); }

}  // namespace

std::vector<BodyShape> bodyShapes() {
  std::mt19937 rng(kShapeSeed);
  std::vector<BodyShape> shapes;
  for (int i = 0; i < kBodyShapes; ++i) {
    const int h = i % kHeightLevels, g = i / kHeightLevels;
    BodyShape s;
    s.number = i;
    s.heldOut = (h + g) % 4 == 1;
    const double heightStep = (kTallestMm - kShortestMm) / (kHeightLevels - 1);
    const double girthStep = (kHeaviestWaistCm - kSlimmestWaistCm) / (kGirthLevels - 1);
    s.heightMm = std::clamp(kShortestMm + heightStep * (h + between(rng, -kLevelJitter, kLevelJitter)),
                            kShortestMm, kTallestMm);
    s.waistCm = std::clamp(kSlimmestWaistCm + girthStep * (g + between(rng, -kLevelJitter, kLevelJitter)),
                           kSlimmestWaistCm, kHeaviestWaistCm);

    // Bones: the average build scaled to the height, each a little longer or shorter.
    const double scale = s.heightMm / kAverageHeightMm;
    simsensor::BodyBuild b = simsensor::BodyBuild{}.scaled(scale);
    for (double* bone : {&b.spine, &b.chest, &b.head, &b.shoulderHalf, &b.hipHalf, &b.upperArm, &b.forearm,
                         &b.thigh, &b.shin, &b.foot})
      *bone *= 1 + between(rng, -kProportionSpread, kProportionSpread);
    b.waistHeight = b.thigh + b.shin + (kHipBelowWaistMm + kAnkleAboveFloorMm) * scale;
    s.build = b;
    s.heightMm = b.waistHeight + b.spine + b.chest + b.head + 105 * std::sqrt(scale);

    // Thickness: the trunk from the waist; the limbs thicken less than the trunk; a child's head is
    // large for its height.
    simsensor::BodyLook& look = s.look;
    look.trunk = s.waistCm * 10 / (2 * kPi * kAverageWaistRadiusMm);
    look.arms = (0.55 + 0.45 * look.trunk) * std::sqrt(scale) * between(rng, 0.93, 1.07);
    look.legs = (0.55 + 0.45 * look.trunk) * std::sqrt(scale) * between(rng, 0.93, 1.07);
    look.head = std::sqrt(scale) * between(rng, 0.95, 1.05);

    // Loose clothes on some: wider trunk and legs, and a skirt or a coat.
    const char* clothes = "";
    if (i % 5 == 2) {
      look.clothLengthMm = between(rng, 0.45, 0.6) * (b.thigh + kHipBelowWaistMm);
      look.clothHemRadiusMm = between(rng, 1.3, 1.7) * kAverageWaistRadiusMm * look.trunk;
      clothes = "-skirt";
    } else if (i % 7 == 4) {
      look.trunk *= 1.12;
      look.legs *= 1.15;
      look.clothFromTorso = true;
      look.clothLengthMm = b.spine + kHipBelowWaistMm + between(rng, 0.7, 0.95) * b.thigh;
      look.clothHemRadiusMm = between(rng, 1.2, 1.4) * kAverageWaistRadiusMm * look.trunk;
      clothes = "-coat";
    }
    char name[64];
    std::snprintf(name, sizeof name, "s%02d-%.2fm-%.0fcm%s", i, s.heightMm / 1000, s.waistCm, clothes);
    s.name = name;
    shapes.push_back(s);
  }
  return shapes;
}

}  // namespace tracker::eval
