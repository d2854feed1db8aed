#include "default_scene.h"

#include "body_model.h"
#include "render.h"

#include <cmath>

namespace simsensor {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFloorY = -1000;  // mm: the sensor stands 1 m above the floor
constexpr int kFps = 30;
constexpr double kSeconds = 30;

double deg(double d) { return d * kPi / 180; }

// 0 before a, 1 between b and c, 0 after d, with smooth ramps: how far an activity is under way.
double window(double t, double a, double b, double c, double d) {
  auto smooth = [](double u) { return u <= 0 ? 0 : u >= 1 ? 1 : u * u * (3 - 2 * u); };
  return smooth((t - a) / (b - a)) * (1 - smooth((t - c) / (d - c)));
}

// The person in front: every activity is periodic in the 30 s loop and still at its ends.
BodyPose nearPerson(double t) {
  BodyPose p;
  p.x = 60 * std::sin(2 * kPi * t / 15);
  p.z = 2200;
  p.heading = deg(20) * std::sin(2 * kPi * t / 10);

  const double walk = window(t, 1, 2, 9, 10) + window(t, 15, 16, 23, 24);
  const double step = 2 * kPi * 1.0 * t;  // one step cycle per second
  for (int side = 0; side < 2; ++side) {
    const double lift = std::max(0.0, std::sin(step + side * kPi));
    p.hipFlex[side] = walk * deg(40) * lift;
    p.knee[side] = walk * deg(75) * lift;
    p.shoulderFlex[side] = walk * deg(18) * std::sin(step + (1 - side) * kPi);
  }
  p.rise = -walk * 15 * std::fabs(std::sin(step));

  // Right arm waves, twice.
  const double wave = window(t, 5, 6, 11, 12) + window(t, 19, 20, 26, 27);
  p.shoulderAbduct[1] += wave * deg(75);
  p.shoulderFlex[1] *= 1 - wave;
  p.elbow[1] += wave * deg(85);
  p.forearmUp[1] = wave;
  p.wave[1] = wave * deg(25) * std::sin(2 * kPi * 1.6 * t);
  return p;
}

// The person at the back walks across from left to right between 8 s and 16 s.
BodyPose farPerson(double t) {
  BodyPose p;
  const double start = 8, duration = 8;
  const double u = (t - start) / duration;
  p.x = -2600 + 5200 * u;
  p.z = 3600 + 150 * std::sin(u * kPi);
  p.heading = deg(90) - deg(8) * std::cos(u * kPi);
  const double step = 2 * kPi * 0.9 * t;
  for (int side = 0; side < 2; ++side) {
    const double s = std::sin(step + side * kPi);
    p.hipFlex[side] = deg(24) * s;
    p.knee[side] = deg(35) * std::max(0.0, -std::cos(step + side * kPi));
    p.shoulderFlex[side] = -deg(20) * s;
  }
  p.rise = -12 * std::fabs(std::cos(step));
  return p;
}

// Whether a person's torso is inside the field of view, with room for the shoulders.
bool inView(const Position& torso) {
  return torso.z > 500 && std::fabs(torso.x) < torso.z * std::tan(kHorizontalFov / 2) - 150;
}

}  // namespace

Scene makeDefaultScene() {
  Scene scene;
  scene.rate = kFps;
  scene.loop = true;
  scene.jointMask = 0;
  for (int j : {1, 2, 3, 6, 7, 9, 12, 13, 15, 17, 18, 20, 21, 22, 24}) scene.jointMask |= 1u << j;
  scene.calibrationFrames = 30;  // a calibration takes about a second
  scene.calibration[1] = {false, true};

  const BodyBuild nearBuild;
  const BodyBuild farBuild = nearBuild.scaled(1.06);
  const int frames = static_cast<int>(kSeconds * kFps);
  scene.frames.resize(frames);
  for (int f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / kFps;
    SceneFrame& frame = scene.frames[f];
    SceneUser near{1, bodyJoints(nearBuild, nearPerson(t), kFloorY)};
    frame.users.push_back(near);
    SceneUser far{2, bodyJoints(farBuild, farPerson(t), kFloorY)};
    if (inView(far.joints[2])) frame.users.push_back(far);
  }
  return scene;
}

}  // namespace simsensor
