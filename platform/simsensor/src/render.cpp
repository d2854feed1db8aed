#include "render.h"

#include <algorithm>
#include <cmath>

namespace simsensor {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The body as chains of joints. Capsules join consecutive joints of a chain that the scene
// delivers; a joint it does not deliver is skipped (it may hold anything, often zeros), so a
// 15-joint scene draws its elbow straight to its hand.
struct Chain {
  int joints[7];
  int count;
};
constexpr Chain kChains[] = {
    {{1, 2, 3, 4}, 4},                 // spine, from the head down
    {{2, 5, 6, 7, 8, 9, 10}, 7},       // left arm, from the neck
    {{2, 11, 12, 13, 14, 15, 16}, 7},  // right arm
    {{3, 4, 17, 18, 19, 20}, 6},       // left leg, from the torso
    {{3, 4, 21, 22, 23, 24}, 6},       // right leg
};
constexpr Chain kFlanks[] = {{{6, 17}, 2}, {{12, 21}, 2}};  // shoulder to hip

// Radius (mm) of the capsule that ends at each joint, for an adult of average build.
constexpr double kRadius[kJointCount + 1] = {
    0,   105, 55, 150, 140,      // -, head, neck, torso, waist
    65,  65,  50, 40,  38,  28,  // left collar .. fingertip
    65,  65,  50, 40,  38,  28,  // right collar .. fingertip
    110, 75,  55, 45,            // left hip .. foot
    110, 75,  55, 45,            // right hip .. foot
};
constexpr double kFlankRadius = 80;
constexpr int kNeck = 2, kTorso = 3;
constexpr double kChestAtNeckMm = 75;  // the chest's radius where it meets the neck (BodyLook::chestTapers)
constexpr int kMaxCapsuleSteps = 100;  // spheres per capsule, less one

struct Vec {
  double x, y, z;
};

// The sensor's projection and its tilt. Camera frame: X right, Y up, Z along the optical axis; the
// room frame is the camera frame turned about X by the tilt (looking down by tiltDeg).
struct View {
  double cx, cy, fx, fy;
  double c, s;  // cos, sin of the tilt
  View(uint32_t w, uint32_t h, float tiltDeg)
      : cx(w / 2.0),
        cy(h / 2.0),
        fx(w / (2.0 * std::tan(kHorizontalFov / 2))),
        fy(h / (2.0 * std::tan(kVerticalFov / 2))),
        c(std::cos(tiltDeg * kPi / 180)),
        s(std::sin(tiltDeg * kPi / 180)) {}

  Vec toCamera(Vec w) const { return {w.x, w.y * c + w.z * s, -w.y * s + w.z * c}; }
  // The ray through a pixel's centre, in the room frame, scaled so that its camera Z is 1: the
  // distance along it is the depth.
  Vec ray(double px, double py) const {
    const double y = (cy - (py + 0.5)) / fy;
    return {(px + 0.5 - cx) / fx, y * c - s, y * s + c};
  }
};

uint16_t toDepth(double z) {
  if (!(z >= 1.0)) return 0;
  if (z >= kMaxDepthMm) return 0;
  return static_cast<uint16_t>(std::lround(z));
}

constexpr double kNoHit = 1e300;

// Depth at which a ray from the sensor first meets the room's floor and walls.
double hitRoom(const Scene& scene, const Vec& d) {
  double t = kNoHit;
  if (scene.floorY && d.y < 0) t = std::min(t, *scene.floorY / d.y);
  if (scene.wallZ && d.z > 0) t = std::min(t, *scene.wallZ / d.z);
  if (scene.sideWallX && d.x != 0) t = std::min(t, *scene.sideWallX / std::fabs(d.x));
  return t;
}

// Where a ray enters a box (slab method); kNoHit when it misses or starts inside.
double hitBox(const SceneObject& o, const Vec& d) {
  const double lo[3] = {std::min(o.a.x, o.b.x), std::min(o.a.y, o.b.y), std::min(o.a.z, o.b.z)};
  const double hi[3] = {std::max(o.a.x, o.b.x), std::max(o.a.y, o.b.y), std::max(o.a.z, o.b.z)};
  const double dir[3] = {d.x, d.y, d.z};
  double enter = 0, leave = kNoHit;
  for (int i = 0; i < 3; ++i) {
    if (dir[i] == 0) {
      if (lo[i] > 0 || hi[i] < 0) return kNoHit;
      continue;
    }
    double t0 = lo[i] / dir[i], t1 = hi[i] / dir[i];
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
  }
  if (enter > leave || enter <= 0) return kNoHit;
  return enter;
}

// First hit of a ray on an upright cylinder, side or caps.
double hitCylinder(const SceneObject& o, const Vec& d) {
  const double cx = o.a.x, cz = o.a.z, r = o.b.x, y0 = o.a.y, y1 = static_cast<double>(o.a.y) + o.b.y;
  double best = kNoHit;
  const double a = d.x * d.x + d.z * d.z;
  if (a > 0) {
    const double b = -2 * (d.x * cx + d.z * cz), c = cx * cx + cz * cz - r * r;
    const double disc = b * b - 4 * a * c;
    if (disc >= 0) {
      const double t = (-b - std::sqrt(disc)) / (2 * a);
      const double y = t * d.y;
      if (t > 0 && y >= y0 && y <= y1) best = t;
    }
  }
  for (double capY : {y0, y1}) {
    if (d.y == 0) break;
    const double t = capY / d.y;
    if (!(t > 0) || t >= best) continue;
    const double x = t * d.x - cx, z = t * d.z - cz;
    if (x * x + z * z <= r * r) best = t;
  }
  return best;
}

double hitObject(const SceneObject& o, const Vec& d) {
  return o.kind == SceneObject::Kind::kBox ? hitBox(o, d) : hitCylinder(o, d);
}

// An object over whatever is drawn: a nearer surface wins; one nearer than the sensor's range
// gives no reading and hides what is behind it.
void drawObject(const View& v, const SceneObject& o, uint32_t w, uint32_t h, std::vector<uint16_t>& depth,
                std::vector<uint16_t>* labels) {
  // The pixels the object can cover: its bounding box's corners, projected. A corner behind the
  // sensor leaves the whole picture to search.
  double x0, x1, y0, y1, z0, z1;
  if (o.kind == SceneObject::Kind::kBox) {
    x0 = o.a.x, x1 = o.b.x, y0 = o.a.y, y1 = o.b.y, z0 = o.a.z, z1 = o.b.z;
  } else {
    x0 = o.a.x - o.b.x, x1 = o.a.x + o.b.x, y0 = o.a.y, y1 = static_cast<double>(o.a.y) + o.b.y;
    z0 = o.a.z - o.b.x, z1 = o.a.z + o.b.x;
  }
  double u0 = 0, u1 = w - 1.0, r0 = 0, r1 = h - 1.0;
  bool bounded = true;
  double umin = 1e300, umax = -1e300, vmin = 1e300, vmax = -1e300;
  for (int i = 0; i < 8 && bounded; ++i) {
    const Vec c = v.toCamera({i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0});
    if (c.z < 1) {
      bounded = false;
      break;
    }
    const double u = v.cx + c.x * v.fx / c.z, row = v.cy - c.y * v.fy / c.z;
    umin = std::min(umin, u), umax = std::max(umax, u), vmin = std::min(vmin, row),
    vmax = std::max(vmax, row);
  }
  if (bounded) {
    u0 = std::max(u0, std::floor(umin) - 1), u1 = std::min(u1, std::ceil(umax) + 1);
    r0 = std::max(r0, std::floor(vmin) - 1), r1 = std::min(r1, std::ceil(vmax) + 1);
  }
  // Wholly beside, above or below the picture: nothing to draw, and the far bound (as large as a
  // float's range reaches) must not be converted to an integer.
  if (!(u0 <= u1 && r0 <= r1)) return;
  for (long py = static_cast<long>(r0); py <= static_cast<long>(r1); ++py)
    for (long px = static_cast<long>(u0); px <= static_cast<long>(u1); ++px) {
      const double t = hitObject(o, v.ray(px, py));
      if (t >= kNoHit) continue;
      const size_t i = static_cast<size_t>(py) * w + static_cast<size_t>(px);
      const uint16_t d = t < kNearestMm ? 0 : toDepth(t);
      if (depth[i] != 0 && d != 0 && d >= depth[i]) continue;
      if (d == 0 && t >= kNearestMm) continue;  // beyond the sensor's range: hides nothing
      depth[i] = d;
      if (labels != nullptr) (*labels)[i] = 0;
    }
}

// One sphere of a swept capsule (centre in the camera frame); nearer pixels win.
void drawSphere(const View& p, uint32_t w, uint32_t h, const Vec& c, double r, uint16_t label, BodyPart part,
                std::vector<uint16_t>& depth, std::vector<uint16_t>& labels, std::vector<BodyPart>* parts) {
  const double x = c.x, y = c.y, z = c.z;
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
      if (d != 0 && (depth[i] == 0 || d < depth[i])) {
        depth[i] = d;
        labels[i] = label;
        if (parts != nullptr) (*parts)[i] = part;
      }
    }
  }
}

// The part of the body the capsule from joint a to joint b shows (t: how far along it, 0 at a).
// A limb's capsule is named by the joint it starts from, so that a scene without wrists or ankles
// (an elbow joined straight to the hand) still draws a forearm; its last stretch is then the hand.
BodyPart partOf(int a, int b, double t) {
  constexpr double kHandOrFootShare = 0.85;  // of an elbow-to-hand or knee-to-foot capsule
  // Each limb by its joints (shoulder or hip, elbow or knee, hand or foot) and its three parts.
  struct Limb {
    int root, middle, end;
    BodyPart upper, lower, tip;
  };
  constexpr Limb kLimbs[] = {
      {6, 7, 9, BodyPart::LeftUpperArm, BodyPart::LeftForearm, BodyPart::LeftHand},
      {12, 13, 15, BodyPart::RightUpperArm, BodyPart::RightForearm, BodyPart::RightHand},
      {17, 18, 20, BodyPart::LeftThigh, BodyPart::LeftShin, BodyPart::LeftFoot},
      {21, 22, 24, BodyPart::RightThigh, BodyPart::RightShin, BodyPart::RightFoot},
  };
  if (a == 1) return b == 1 ? BodyPart::Head : BodyPart::Neck;
  // A flank runs from a shoulder to a hip: its upper half is the chest's side, the lower the belly's.
  if ((a == 6 && b == 17) || (a == 12 && b == 21))
    return t < 0.5 ? BodyPart::UpperTrunk : BodyPart::LowerTrunk;
  for (const Limb& l : kLimbs) {
    if (a == l.root) return l.upper;
    if (a == l.middle) return b == l.end && t > kHandOrFootShare ? l.tip : l.lower;
    if (a > l.middle && a <= l.end) return l.tip;  // wrist to hand, hand to fingertip, ankle to foot
  }
  if (a == 3 || a == 4) return BodyPart::LowerTrunk;  // torso to waist, waist to hips
  return BodyPart::UpperTrunk;                        // neck to torso, collars, shoulders
}

// Which part of the body the capsule ending at a joint belongs to, as the look's factor for it.
double regionScale(const BodyLook& look, int joint) {
  if (joint <= 2) return look.head;
  if (joint <= 4 || joint == 5 || joint == 11 || joint == 17 || joint == 21) return look.trunk;
  if (joint <= 16) return look.arms;
  return look.legs;
}

// Loose clothes: a cone from the waist (or the torso joint) towards the middle of the knees, as wide
// as the trunk at the top and clothHemRadiusMm at the hem.
template <typename Taper>
void drawCloth(const BodyLook& look, const SceneUser& user, uint32_t jointMask, Taper taper) {
  constexpr int kTorso = 3, kWaist = 4, kLeftKnee = 18, kRightKnee = 22;
  for (int j : {kTorso, kWaist, kLeftKnee, kRightKnee})
    if (!(jointMask >> j & 1u)) return;
  const int top = look.clothFromTorso ? kTorso : kWaist;
  const Position& a = user.joints[top - 1];
  const Position& l = user.joints[kLeftKnee - 1];
  const Position& r = user.joints[kRightKnee - 1];
  const double kx = (l.x + r.x) / 2 - a.x, ky = (l.y + r.y) / 2 - a.y, kz = (l.z + r.z) / 2 - a.z;
  const double toKnees = std::sqrt(kx * kx + ky * ky + kz * kz);
  if (!(toKnees > 0)) return;
  const double f = look.clothLengthMm / toKnees;
  const Position hem{static_cast<float>(a.x + kx * f), static_cast<float>(a.y + ky * f),
                     static_cast<float>(a.z + kz * f)};
  taper(a, hem, kRadius[top] * look.trunk, look.clothHemRadiusMm, top, kWaist);
}

}  // namespace

void Renderer::makeBackground(const Scene& scene, uint32_t width, uint32_t height) {
  const View v(width, height, scene.tiltDeg);
  background_.assign(static_cast<size_t>(width) * height, 0);
  for (uint32_t py = 0; py < height; ++py)
    for (uint32_t px = 0; px < width; ++px) {
      const double t = hitRoom(scene, v.ray(px, py));
      background_[static_cast<size_t>(py) * width + px] = t < kNearestMm ? 0 : toDepth(t);
    }
  for (const SceneObject& o : scene.objects) drawObject(v, o, width, height, background_, nullptr);
  bgScene_ = &scene;
  bgWidth_ = width;
  bgHeight_ = height;
}

void Renderer::render(const Scene& scene, const SceneFrame* frame, uint32_t width, uint32_t height,
                      std::vector<uint16_t>& depth, std::vector<uint16_t>& labels, const uint16_t* backdrop,
                      std::vector<BodyPart>* parts) {
  const View v(width, height, scene.tiltDeg);
  const size_t pixels = static_cast<size_t>(width) * height;
  if (backdrop != nullptr) {
    depth.assign(backdrop, backdrop + pixels);
    for (const SceneObject& o : scene.objects) drawObject(v, o, width, height, depth, nullptr);
  } else {
    if (&scene != bgScene_ || width != bgWidth_ || height != bgHeight_) makeBackground(scene, width, height);
    depth = background_;
  }
  labels.assign(pixels, 0);
  if (parts != nullptr) parts->assign(pixels, BodyPart::None);
  if (frame == nullptr) return;
  for (const SceneObject& o : frame->extras().objects) drawObject(v, o, width, height, depth, &labels);
  const uint32_t jointMask = scene.jointMask;
  for (const SceneUser& user : frame->users) {
    const uint16_t label = static_cast<uint16_t>(user.id);
    const auto own = looks_.find(user.id);
    const BodyLook look = own != looks_.end()
                              ? own->second
                              : BodyLook{bodyGirth_, bodyGirth_, bodyGirth_, bodyGirth_, 0, 0, false, false};
    // A capsule that may taper: spheres from radius ra at joint a to rb at joint b.
    auto taper = [&](const Position& a, const Position& b, double ra, double rb, int ja, int jb) {
      const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
      const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
      // Spheres half the smaller radius apart, at most kMaxCapsuleSteps + 1 of them; counted in
      // double, as a joint may lie as far away as a float reaches (the scene takes any finite number).
      const double spacing = len / (std::min(ra, rb) * 0.5);
      const int steps = spacing < kMaxCapsuleSteps - 1 ? 1 + static_cast<int>(spacing) : kMaxCapsuleSteps;
      for (int s = 0; s <= steps; ++s) {
        const double t = static_cast<double>(s) / steps;
        const Vec c = v.toCamera({a.x + dx * t, a.y + dy * t, a.z + dz * t});
        drawSphere(v, width, height, c, ra + (rb - ra) * t, label, partOf(ja, jb, t), depth, labels, parts);
      }
    };
    auto capsule = [&](int ja, int jb, double radius) {
      radius *= regionScale(look, jb);
      // The chest narrows to the neck, so the head stands clear of it on a broad body too.
      const double top =
          look.chestTapers && ja == kNeck && jb == kTorso ? kChestAtNeckMm * look.trunk : radius;
      taper(user.joints[ja - 1], user.joints[jb - 1], top, radius, ja, jb);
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
    if (look.clothLengthMm > 0) drawCloth(look, user, jointMask, taper);
  }
}

}  // namespace simsensor
