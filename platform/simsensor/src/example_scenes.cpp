#include "example_scenes.h"

#include "body_model.h"
#include "render.h"

#include <cmath>

namespace simsensor {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kFloorY = -1000;  // mm
constexpr int kFps = 30;

double deg(double d) { return d * kPi / 180; }

SceneObject box(float x0, float y0, float z0, float x1, float y1, float z1) {
  return {SceneObject::Kind::kBox, {x0, y0, z0}, {x1, y1, z1}};
}

SceneObject cylinder(float x, float y, float z, float radius, float height) {
  return {SceneObject::Kind::kCylinder, {x, y, z}, {radius, height, 0}};
}

Scene depthOnlyRoom() {
  Scene scene;
  scene.rate = kFps;
  scene.depthOnly = true;  // noise on by default
  scene.floorY = kFloorY;
  scene.wallZ = 4500;
  scene.sideWallX = 2200;
  return scene;
}

// A four-legged piece: a flat top at height topY (mm above the sensor), legs down to the floor.
void table(std::vector<SceneObject>& out, float x0, float z0, float x1, float z1, float topY,
           float legRadius) {
  out.push_back(box(x0, topY - 40, z0, x1, topY, z1));
  const float in = 2 * legRadius;
  for (float x : {x0 + in, x1 - in})
    for (float z : {z0 + in, z1 - in}) out.push_back(cylinder(x, kFloorY, z, legRadius, topY - 40 - kFloorY));
}

// The dog at x (mm), facing +X or -X: body, head and four legs, about 0.6 m long and 0.55 m high.
void dog(std::vector<SceneObject>& out, float x, float z, int facing, double t) {
  out.push_back(box(x - 300, -650, z - 120, x + 300, -400, z + 120));  // body
  const float head = x + facing * 380;
  out.push_back(box(head - 100, -520, z - 90, head + 100, -330, z + 90));  // head
  for (int i = 0; i < 4; ++i) {                                            // legs, trotting
    const float lx =
        x + (i < 2 ? 220.0f : -220.0f) + static_cast<float>(40 * std::sin(2 * kPi * 2 * t + i * kPi / 2));
    out.push_back(cylinder(lx, kFloorY, z + (i % 2 ? 80.0f : -80.0f), 30, 360));
  }
}

}  // namespace

Scene makeFurnishedRoomScene() {
  Scene scene = depthOnlyRoom();
  scene.loop = true;
  std::vector<SceneObject>& o = scene.objects;
  table(o, 500, 2500, 1500, 3300, -250, 25);                  // a table, 0.75 m high
  table(o, -1400, 2300, -950, 2750, -540, 15);                // a chair: its seat ...
  o.push_back(box(-1400, -540, 2710, -950, -60, 2750));       // ... and its back
  o.push_back(cylinder(1500, kFloorY, 3900, 20, 1500));       // a floor lamp: pole ...
  o.push_back(cylinder(1500, 450, 3900, 200, 300));           // ... and shade
  o.push_back(box(-2200, kFloorY, 3700, -1700, 1800, 4500));  // a pillar standing out of the left wall
  for (int fold = 0; fold < 5; ++fold) {                      // a curtain in folds, back right
    const float x = 1700 + fold * 100.0f, z = fold % 2 ? 4300.0f : 4220.0f;
    o.push_back(box(x, kFloorY + 20, z, x + 100, 1500, z + 40));
  }
  const int frames = 8 * kFps;
  scene.frames.resize(frames);
  for (int f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / kFps;
    const double u = f < frames / 2 ? 2.0 * f / frames : 2.0 - 2.0 * f / frames;  // 0 -> 1 -> 0
    dog(scene.frames[f].more().objects, static_cast<float>(-1500 + 3000 * u), 1900, f < frames / 2 ? 1 : -1, t);
  }
  return scene;
}

Scene makeWalkBehindScene() {
  Scene scene = depthOnlyRoom();
  const BodyBuild nearBuild;
  const BodyBuild farBuild = nearBuild.scaled(1.04);
  const int frames = 10 * kFps;
  scene.frames.resize(frames);
  for (int f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / kFps;
    BodyPose near;
    near.x = 40 * std::sin(2 * kPi * t / 4);
    near.z = 2000;
    near.heading = deg(10) * std::sin(2 * kPi * t / 6);
    near.shoulderFlex[0] = deg(15) * std::sin(2 * kPi * t / 3);

    BodyPose far;  // 0.6 m/s from x = -2.4 m, across behind user 1
    far.x = -2400 + 600 * t;
    far.z = 3300;
    far.heading = deg(90);
    const double step = 2 * kPi * 0.9 * t;
    for (int side = 0; side < 2; ++side) {
      const double s = std::sin(step + side * kPi);
      far.hipFlex[side] = deg(24) * s;
      far.knee[side] = deg(35) * std::max(0.0, -std::cos(step + side * kPi));
      far.shoulderFlex[side] = -deg(20) * s;
    }
    far.rise = -12 * std::fabs(std::cos(step));

    for (auto [id, build, pose] : {std::tuple{1u, nearBuild, near}, std::tuple{2u, farBuild, far}}) {
      SceneUser user{id, bodyJoints(build, pose, kFloorY)};
      const Position& torso = user.joints[2];
      if (torso.z > 500 && std::fabs(torso.x) < torso.z * std::tan(kHorizontalFov / 2) - 150)
        scene.frames[f].users.push_back(user);
    }
  }
  return scene;
}

}  // namespace simsensor
