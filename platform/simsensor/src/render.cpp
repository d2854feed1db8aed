#include "render.h"

#include <algorithm>
#include <cmath>

namespace simsensor {

namespace {

constexpr double kFloorY = -1000.0;  // mm: the sensor stands 1 m above the floor
constexpr double kWallZ = 4500.0;    // mm

struct Bone {
  int a, b;       // joint numbers
  double radius;  // mm
};

// The body's volumes; radii of an adult of average build.
constexpr Bone kBones[] = {
    {1, 1, 105},   {1, 2, 55},    {2, 3, 150},   {3, 4, 140},   {6, 17, 80},   {12, 21, 80},
    {2, 6, 65},    {6, 7, 50},    {7, 8, 40},    {8, 9, 38},    {9, 10, 28},   {2, 12, 65},
    {12, 13, 50},  {13, 14, 40},  {14, 15, 38},  {15, 16, 28},  {4, 17, 110},  {17, 18, 75},
    {18, 19, 55},  {19, 20, 45},  {4, 21, 110},  {21, 22, 75},  {22, 23, 55},  {23, 24, 45},
};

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
  if (z - r < 100.0) return;  // behind or touching the sensor
  const double u = p.cx + x * p.fx / z, v = p.cy - y * p.fy / z;
  const double ru = r * p.fx / z, rv = r * p.fy / z;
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

void Renderer::render(const SceneFrame* frame, uint32_t width, uint32_t height,
                      std::vector<uint16_t>& depth, std::vector<uint16_t>& labels) {
  if (width != bgWidth_ || height != bgHeight_) makeBackground(width, height);
  depth = background_;
  labels.assign(background_.size(), 0);
  if (frame == nullptr) return;
  Projection p(width, height);
  // Users are drawn into their own label layer first so the background never wins over a body.
  for (const SceneUser& user : frame->users) {
    const uint16_t label = static_cast<uint16_t>(user.id);
    for (const Bone& bone : kBones) {
      const Position& a = user.joints[bone.a - 1];
      const Position& b = user.joints[bone.b - 1];
      const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
      const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
      const int steps = std::min(200, 1 + static_cast<int>(len / (bone.radius * 0.4)));
      for (int s = 0; s <= steps; ++s) {
        const double t = static_cast<double>(s) / steps;
        drawSphere(p, width, height, a.x + dx * t, a.y + dy * t, a.z + dz * t, bone.radius, label,
                   depth, labels);
      }
    }
  }
}

}  // namespace simsensor
