/*
 * Builds scenes from boxes, spheres and upright cylinders and casts one ray per pixel to turn them
 * into a depth image and a matching image of owners. The shape methods append to the shared list
 * of solids, which draw then walks in full for each pixel, keeping the nearest hit. Lengths are
 * millimetres in a world with y up from the floor and the sensor above the origin, facing +z when
 * level.
 */
#include "tracker/tests/drawn_scene.h"

#include "tracker/src/depth_files.h"

#include <cmath>
#include <limits>

namespace tracker::testing {

// Proportions are laid out for h = 1750 and scaled by s, so h = 875 halves each size and offset; x
// and z stay where the caller put them.
void DrawnScene::person(uint16_t owner, double x, double z, double h, bool armsOut) {
  const double s = h / 1750;
  auto cyl = [&](double cx, double y, double r, double len) {
    // A cylinder keeps the centre of its foot in a, and its radius and length in b.
    solids.push_back({Solid::Cylinder, {x + cx * s, y * s, z}, {r * s, len * s, 0}, owner});
  };
  cyl(-100, 0, 70, 850);  // legs
  cyl(100, 0, 70, 850);
  cyl(0, 850, 170, 620);                                                        // torso
  solids.push_back({Solid::Sphere, {x, 1550 * s, z}, {110 * s, 0, 0}, owner});  // head
  if (armsOut) {
    // The arms start at 170, the torso's radius, so they meet its side without a gap.
    solids.push_back(
        {Solid::Box, {x - 900 * s, 1330 * s, z - 50 * s}, {x - 170 * s, 1420 * s, z + 50 * s}, owner});
    solids.push_back(
        {Solid::Box, {x + 170 * s, 1330 * s, z - 50 * s}, {x + 900 * s, 1420 * s, z + 50 * s}, owner});
  } else {
    cyl(-230, 800, 50, 640);
    cyl(230, 800, 50, 640);
  }
}

void DrawnScene::chair(double x, double z) {
  box(x - 230, 430, z - 230, x + 230, 480, z + 230);  // seat
  // The back stands on the side of larger z, away from the sensor.
  box(x - 230, 480, z + 190, x + 230, 950, z + 230);  // back
  for (double dx : {-200.0, 200.0})
    for (double dz : {-200.0, 200.0}) box(x + dx - 20, 0, z + dz - 20, x + dx + 20, 430, z + dz + 20);
}

void DrawnScene::table(double x, double z) {
  box(x - 600, 720, z - 400, x + 600, 760, z + 400);
  for (double dx : {-560.0, 560.0})
    for (double dz : {-360.0, 360.0}) box(x + dx - 30, 0, z + dz - 30, x + dx + 30, 720, z + dz + 30);
}

void DrawnScene::dog(double x, double z) {
  box(x - 350, 300, z - 120, x + 350, 550, z + 120);                     // body
  solids.push_back({Solid::Sphere, {x + 420, 620, z}, {110, 0, 0}, 0});  // head
  // Legs of 320 reach 20 into the body, whose underside is at 300, so no slit shows between them.
  for (double dx : {-300.0, 300.0})
    for (double dz : {-80.0, 80.0}) solids.push_back({Solid::Cylinder, {x + dx, 0, z + dz}, {35, 320, 0}, 0});
}

void DrawnScene::curtain(double x0, double x1, double z) {
  // Folds 140 wide every 110 overlap by 30, which leaves a rippled front with no gaps.
  for (double x = x0; x < x1; x += 110) solids.push_back({Solid::Cylinder, {x, 0, z}, {70, 2500, 0}, 0});
}

Camera DrawnScene::camera(int width, int height) const {
  return cameraFromFieldOfView(width, height, kRecordedHorizontalFov, kRecordedVerticalFov);
}

namespace {

// Narrows the stretch of the ray inside all three pairs of faces; an empty stretch is a miss, -1.
// Starting at t0 = 0 means an origin inside the box gives 0, which draw discards.
double hitBox(const double o[3], const double d[3], const Solid& s) {
  double t0 = 0, t1 = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to these faces would divide by almost zero; it can hit only if it starts
    // between them.
    if (std::fabs(d[i]) < 1e-12) {
      if (o[i] < s.a[i] || o[i] > s.b[i]) return -1;
      continue;
    }
    double ta = (s.a[i] - o[i]) / d[i], tb = (s.b[i] - o[i]) / d[i];
    // A ray running towards smaller coordinates meets the b face first.
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta), t1 = std::min(t1, tb);
    if (t0 > t1) return -1;
  }
  return t0;
}

double hitSphere(const double o[3], const double d[3], const double c[3], double r) {
  const double oc[3] = {o[0] - c[0], o[1] - c[1], o[2] - c[2]};
  const double a = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const double b = 2 * (oc[0] * d[0] + oc[1] * d[1] + oc[2] * d[2]);
  const double cc = oc[0] * oc[0] + oc[1] * oc[1] + oc[2] * oc[2] - r * r;
  const double disc = b * b - 4 * a * cc;
  if (disc < 0) return -1;
  // The smaller root is the near side; it is negative when the sphere lies behind the origin.
  return (-b - std::sqrt(disc)) / (2 * a);
}

// Solves for the circle in x and z alone, then checks the height at the near root. Only the side
// wall counts: the ends are open.
double hitCylinder(const double o[3], const double d[3], const Solid& s) {
  const double ox = o[0] - s.a[0], oz = o[2] - s.a[2], r = s.b[0];
  const double a = d[0] * d[0] + d[2] * d[2];
  if (a < 1e-12) return -1;
  const double b = 2 * (ox * d[0] + oz * d[2]);
  const double c = ox * ox + oz * oz - r * r;
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return -1;
  const double t = (-b - std::sqrt(disc)) / (2 * a);
  const double y = o[1] + t * d[1];
  if (y < s.a[1] || y > s.a[1] + s.b[1]) return -1;
  return t;
}

}  // namespace

void DrawnScene::draw(int width, int height, std::vector<uint16_t>& depth,
                      std::vector<uint16_t>& truth) const {
  const Camera cam = camera(width, height);
  depth.assign(static_cast<size_t>(width) * height, 0);
  truth.assign(depth.size(), 0);
  const double cp = std::cos(pitch), sp = std::sin(pitch), cr = std::cos(roll), sr = std::sin(roll);
  const double o[3] = {0, sensorHeight, 0};
  for (int v = 0; v < height; ++v)
    for (int u = 0; u < width; ++u) {
      // Ray in the sensor's frame (z = 1), then rolled about Z and pitched about X into the world.
      const double cx = (u - width / 2.0) / cam.fx, cy = (height / 2.0 - v) / cam.fy;
      const double rx = cr * cx - sr * cy, ry = sr * cx + cr * cy;
      // With no roll, the middle ray becomes (0, -sp, cp), so a positive pitch looks down.
      const double d[3] = {rx, cp * ry - sp * 1.0, sp * ry + cp * 1.0};
      double best = std::numeric_limits<double>::infinity();
      uint16_t owner = 0;
      // From 1000 up, a ray with d[1] = -0.5 meets the floor at t = 2000; level or rising rays
      // never do.
      if (floor && d[1] < 0) best = -o[1] / d[1];
      if (backWall > 0 && d[2] > 0) best = std::min(best, backWall / d[2]);
      for (const Solid& s : solids) {
        double t = s.kind == Solid::Box      ? hitBox(o, d, s)
                   : s.kind == Solid::Sphere ? hitSphere(o, d, s.a, s.b[0])
                                             : hitCylinder(o, d, s);
        // Misses (-1) fail t > 0, and at equal depth the solid added first keeps the pixel.
        if (t > 0 && t < best) best = t, owner = s.owner;
      }
      // Skipped pixels keep depth 0 and owner 0; floor and wall also have owner 0, but with a
      // depth.
      if (!std::isfinite(best) || best > 9000) continue;  // t is the depth: the ray has z = 1 in the sensor
      const size_t i = static_cast<size_t>(v) * width + u;
      depth[i] = static_cast<uint16_t>(std::lround(best));
      truth[i] = owner;
    }
}

}  // namespace tracker::testing
