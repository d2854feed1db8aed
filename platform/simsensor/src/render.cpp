#include "render.h"

#include <algorithm>
#include <cmath>

namespace simsensor {

namespace {

constexpr double kFloorY = -1000.0;  // mm: the sensor stands 1 m above the floor
constexpr double kWallZ = 4500.0;    // mm

// The body as chains of joints. Capsules join consecutive joints of a chain that the scene
// delivers; a joint it does not deliver is skipped (it may hold anything, often zeros), so a
// 15-joint scene draws its elbow straight to its hand.
struct Chain {
  int joints[7];
  int count;
};
constexpr Chain kChains[] = {
    {{1, 2, 3, 4}, 4},                     // spine, from the head down
    {{2, 5, 6, 7, 8, 9, 10}, 7},           // left arm, from the neck
    {{2, 11, 12, 13, 14, 15, 16}, 7},      // right arm
    {{3, 4, 17, 18, 19, 20}, 6},           // left leg, from the torso
    {{3, 4, 21, 22, 23, 24}, 6},           // right leg
};
constexpr Chain kFlanks[] = {{{6, 17}, 2}, {{12, 21}, 2}};  // shoulder to hip

// Radius (mm) of the capsule that ends at each joint, for an adult of average build.
constexpr double kRadius[kJointCount + 1] = {
    0,   105, 55,  150, 140,             // -, head, neck, torso, waist
    65,  65,  50,  40,  38,  28,         // left collar .. fingertip
    65,  65,  50,  40,  38,  28,         // right collar .. fingertip
    110, 75,  55,  45,                   // left hip .. foot
    110, 75,  55,  45,                   // right hip .. foot
};
constexpr double kFlankRadius = 80;
constexpr double kNearestMm = 400;  // a Kinect sees nothing nearer
constexpr int kMaxCapsuleSteps = 100;  // spheres per capsule, less one

struct Projection {
  double cx, cy, fx, fy;
  Projection(uint32_t w, uint32_t h)
      : cx(w / 2.0), cy(h / 2.0),
        fx(w / (2.0 * std::tan(kHorizontalFov / 2))),
        fy(h / (2.0 * std::tan(kVerticalFov / 2))) {}
};

uint16_t toDepth(double z) {
  if (!(z >= 1.0)) return 0;
  if (z >= kMaxDepthMm) return 0;
  return static_cast<uint16_t>(std::lround(z));
}

// One sphere of a swept capsule, nearer pixels win.
void drawSphere(const Projection& p, uint32_t w, uint32_t h, double x, double y, double z, double r,
                uint16_t label, std::vector<uint16_t>& depth, std::vector<uint16_t>& labels) {
  if (z - r < kNearestMm) return;
  const double u = p.cx + x * p.fx / z, v = p.cy - y * p.fy / z;
  const double ru = r * p.fx / z, rv = r * p.fy / z;
  if (!(std::fabs(u) < 1e6 && std::fabs(v) < 1e6)) return;  // far off to the side
  const long u0 = std::max(0L, static_cast<long>(std::floor(u - ru)));
  const long u1 = std::min(static_cast<long>(w) - 1, static_cast<long>(std::ceil(u + ru)));
  const long v0 = std::max(0L, static_cast<long>(std::floor(v - rv)));
  const long v1 = std::min(static_cast<long>(h) - 1, static_cast<long>(std::ceil(v + rv)));
  for (long py = v0; py <= v1; ++py) {
    const double dy = (py + 0.5 - v) / rv;
    for (long px = u0; px <= u1; ++px) {
      const double dx = (px + 0.5 - u) / ru;
      const double d2 = dx * dx + dy * dy;
      if (d2 >= 1.0) continue;
      const uint16_t d = toDepth(z - r * std::sqrt(1.0 - d2));
      const size_t i = static_cast<size_t>(py) * w + static_cast<size_t>(px);
      if (d != 0 && (labels[i] == 0 || d < depth[i])) {
        depth[i] = d;
        labels[i] = label;
      }
    }
  }
}

}  // namespace

void Renderer::makeBackground(uint32_t width, uint32_t height) {
  Projection p(width, height);
  background_.assign(static_cast<size_t>(width) * height, 0);
  for (uint32_t py = 0; py < height; ++py) {
    const double yn = (p.cy - (py + 0.5)) / p.fy;  // ray slope up/down
    double z = kWallZ;
    if (yn < 0) z = std::min(kWallZ, kFloorY / yn);
    std::fill_n(background_.begin() + static_cast<long>(py) * width, width, toDepth(z));
  }
  bgWidth_ = width;
  bgHeight_ = height;
}

void Renderer::render(const SceneFrame* frame, uint32_t jointMask, uint32_t width, uint32_t height,
                      std::vector<uint16_t>& depth, std::vector<uint16_t>& labels) {
  if (width != bgWidth_ || height != bgHeight_) makeBackground(width, height);
  depth = background_;
  labels.assign(background_.size(), 0);
  if (frame == nullptr) return;
  Projection p(width, height);
  for (const SceneUser& user : frame->users) {
    const uint16_t label = static_cast<uint16_t>(user.id);
    auto capsule = [&](int ja, int jb, double radius) {
      const Position& a = user.joints[ja - 1];
      const Position& b = user.joints[jb - 1];
      const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
      const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
      // Spheres half a radius apart, at most kMaxCapsuleSteps + 1 of them; counted in double, as
      // a joint may lie as far away as a float reaches (the scene takes any finite number).
      const double spacing = len / (radius * 0.5);
      const int steps = spacing < kMaxCapsuleSteps - 1 ? 1 + static_cast<int>(spacing) : kMaxCapsuleSteps;
      for (int s = 0; s <= steps; ++s) {
        const double t = static_cast<double>(s) / steps;
        drawSphere(p, width, height, a.x + dx * t, a.y + dy * t, a.z + dz * t, radius, label, depth, labels);
      }
    };
    if (jointMask >> 1 & 1u) capsule(1, 1, kRadius[1]);
    auto chain = [&](const Chain& c, double fixedRadius) {
      int previous = 0;
      for (int i = 0; i < c.count; ++i) {
        const int joint = c.joints[i];
        if (!(jointMask >> joint & 1u)) continue;
        if (previous != 0) capsule(previous, joint, fixedRadius > 0 ? fixedRadius : kRadius[joint]);
        previous = joint;
      }
    };
    for (const Chain& c : kChains) chain(c, 0);
    for (const Chain& c : kFlanks) chain(c, kFlankRadius);
  }
}

}  // namespace simsensor
