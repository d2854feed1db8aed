#include "tracker/eval/drawn_sequences.h"

#include "simsensor/src/body_model.h"  // the drawing's body model, not the tracker's
#include "example_scenes.h"
#include "osceleton.h"
#include "sensor_noise.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tracker::eval {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kFps = 30;
constexpr float kFloorY = -1000;  // mm: the sensor stands 1 m above the floor of the body-model rooms
// Turning: one full swing (0 → +max → 0 → -max → 0) takes this long.
constexpr double kTurnPeriodS = 8;
// A surface this much nearer than a joint's own drawn radius hides the joint.
constexpr double kHiddenMarginMm = 60;
// Nearest surface of the person's own drawn body in front of each joint at average build (mm): the
// largest radius among the capsules that meet there (simsensor's render.cpp), e.g. the chest's 150 mm
// around the neck and torso, the flank's 80 mm at the shoulder.
constexpr double kOwnSurfaceMm[kJoints] = {105, 150, 150, 80, 65, 50, 80, 65, 50, 110, 75, 55, 110, 75, 55};

double deg(double d) { return d * kPi / 180; }

// The look's thickness factor for the part of the body around a joint.
double lookScale(const simsensor::BodyLook& look, Joint j) {
  switch (j) {
    case Joint::Head:
      return look.head;
    case Joint::Neck:
    case Joint::Torso:
    case Joint::LeftShoulder:
    case Joint::RightShoulder:
    case Joint::LeftHip:
    case Joint::RightHip:
      return look.trunk;
    case Joint::LeftElbow:
    case Joint::RightElbow:
    case Joint::LeftHand:
    case Joint::RightHand:
      return look.arms;
    default:
      return look.legs;
  }
}

std::vector<simsensor::SceneFrame> readDance(const std::string& path) {
  std::vector<simsensor::SceneFrame> frames;
  std::string error;
  if (!simsensor::readOsceleton(path, frames, error)) throw std::runtime_error(error);
  return frames;
}

// Applies f to every delivered joint of every user of every frame.
template <typename F>
void eachJoint(simsensor::Scene& scene, F f) {
  for (size_t i = 0; i < scene.frames.size(); ++i)
    for (simsensor::SceneUser& u : scene.frames[i].users) {
      const simsensor::Position torso = u.joints[2];
      for (int j = 1; j <= simsensor::kJointCount; ++j)
        if (scene.deliversJoint(j)) f(i, torso, u.joints[j - 1]);
    }
}

simsensor::Scene bodyModelRoom() {
  simsensor::Scene scene;
  scene.rate = kFps;
  scene.depthOnly = true;
  scene.floorY = kFloorY;
  scene.wallZ = 4500;
  scene.sideWallX = 2200;
  return scene;
}

// 0 → 1 → 0 over [start, end) seconds, rising and falling smoothly over `ramp` seconds.
double bump(double t, double start, double end, double ramp) {
  auto smooth = [](double x) {
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3 - 2 * x);
  };
  return smooth((t - start) / ramp) * smooth((end - t) / ramp);
}

}  // namespace

DrawnSequence danceSequence(const std::string& dancePath) {
  return {"dance",
          "the recorded dance, recorded build",
          simsensor::makeOsceletonScene(readDance(dancePath)),
          1,
          SideNaming::AsPictured,
          1.0,
          {}};
}

DrawnSequence smallerDancerSequence(const std::string& dancePath, double scale, double girth) {
  DrawnSequence s = danceSequence(dancePath);
  s.name = "dance-small";
  s.description = "the recorded dance, skeleton scaled " + std::to_string(scale).substr(0, 4) + ", girth " +
                  std::to_string(girth).substr(0, 4);
  s.girth = girth;
  const simsensor::Position first = s.scene.frames.at(0).users.at(0).joints[2];
  const double px = first.x, py = *s.scene.floorY, pz = first.z;
  eachJoint(s.scene, [&](size_t, simsensor::Position, simsensor::Position& p) {
    p = {static_cast<float>(px + (p.x - px) * scale), static_cast<float>(py + (p.y - py) * scale),
         static_cast<float>(pz + (p.z - pz) * scale)};
  });
  return s;
}

DrawnSequence turningDanceSequence(const std::string& dancePath, double maxTurnDeg) {
  DrawnSequence s = danceSequence(dancePath);
  s.name = "dance-turning";
  s.description = "the recorded dance turned back and forth up to ±" +
                  std::to_string(static_cast<int>(maxTurnDeg)) + "° about the vertical through the torso";
  eachJoint(s.scene, [&](size_t frame, simsensor::Position torso, simsensor::Position& p) {
    const double a = deg(maxTurnDeg) * std::sin(2 * kPi * (static_cast<double>(frame) / kFps) / kTurnPeriodS);
    const double dx = p.x - torso.x, dz = p.z - torso.z;
    p.x = static_cast<float>(torso.x + dx * std::cos(a) - dz * std::sin(a));
    p.z = static_cast<float>(torso.z + dx * std::sin(a) + dz * std::cos(a));
  });
  return s;
}

DrawnSequence crouchSequence() {
  DrawnSequence s{"crouch",
                  "facing the sensor at 2.6 m, crouching to knees bent 130° and rising, every 4 s",
                  bodyModelRoom(),
                  1,
                  SideNaming::Anatomical,
                  1.0,
                  {}};
  const simsensor::BodyBuild build;
  const int frames = 16 * kFps;
  s.scene.frames.resize(frames);
  for (int f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / kFps;
    const double a = deg(65) * (0.5 - 0.5 * std::cos(2 * kPi * t / 4));  // thigh forward from hanging
    simsensor::BodyPose pose;
    pose.x = 100;
    pose.z = 2600;
    pose.heading = deg(10) * std::sin(2 * kPi * t / 7);
    for (int side = 0; side < 2; ++side) {
      pose.hipFlex[side] = a;
      pose.knee[side] = 2 * a;  // the shin leans back as far as the thigh leans forward: feet stay under
      pose.shoulderFlex[side] = 0.9 * a;  // arms forward for balance
    }
    pose.rise = -(build.thigh + build.shin) * (1 - std::cos(a));
    s.scene.frames[f].users.push_back({1, simsensor::bodyJoints(build, pose, kFloorY)});
  }
  return s;
}

DrawnSequence armsAcrossSequence() {
  DrawnSequence s{"arms-across",
                  "facing the sensor at 2.5 m: one hand to the front of the belly, the other arm across it, "
                  "both back, every 8 s",
                  bodyModelRoom(),
                  1,
                  SideNaming::Anatomical,
                  1.0,
                  {}};
  const simsensor::BodyBuild build;
  const int frames = 16 * kFps;
  s.scene.frames.resize(frames);
  for (int f = 0; f < frames; ++f) {
    const double t = std::fmod(static_cast<double>(f) / kFps, 8.0);
    simsensor::BodyPose pose;
    pose.x = -100;
    pose.z = 2500;
    // The body's right arm first: the forearm level across the belly, the hand about 100 mm in front
    // of it; then its left arm over it, the forearm rising a little, to the other side.
    const double across[2] = {bump(t, 2, 8, 1.5), bump(t, 0, 6, 1.5)};
    const double flex[2] = {0.55, 0.35};  // rad, upper arm forward
    const double lift[2] = {0.2, 0};      // rad, forearm above level
    for (int side = 0; side < 2; ++side) {
      const double u = across[side];
      pose.shoulderFlex[side] = flex[side] * u;
      pose.elbow[side] = 0.25 + (kPi / 2 - flex[side] + lift[side] - 0.25) * u;
      pose.wave[side] = 1.1 * u;
    }
    s.scene.frames[f].users.push_back({1, simsensor::bodyJoints(build, pose, kFloorY)});
  }
  return s;
}

DrawnSequence walkBehindSequence() {
  return {"walk-behind",
          "standing at 2 m while a second person walks across 1.3 m behind",
          simsensor::makeWalkBehindScene(),
          1,
          SideNaming::Anatomical,
          1.0,
          {}};
}

std::vector<DrawnSequence> allSequences(const std::string& dancePath) {
  std::vector<DrawnSequence> all;
  all.push_back(danceSequence(dancePath));
  all.push_back(smallerDancerSequence(dancePath));
  all.push_back(turningDanceSequence(dancePath));
  all.push_back(crouchSequence());
  all.push_back(armsAcrossSequence());
  all.push_back(walkBehindSequence());
  return all;
}

DrawnSequence slice(const DrawnSequence& s, size_t first, size_t count) {
  DrawnSequence out = s;
  out.scene.loop = false;
  const size_t begin = std::min(first, s.scene.frames.size());
  const size_t end = std::min(begin + count, s.scene.frames.size());
  out.scene.frames.assign(s.scene.frames.begin() + static_cast<long>(begin),
                          s.scene.frames.begin() + static_cast<long>(end));
  return out;
}

SequencePlayer::SequencePlayer(const DrawnSequence& sequence, int width, int height)
    : sequence_(sequence),
      width_(width),
      height_(height),
      renderer_(sequence.girth),
      tiltCos_(std::cos(deg(sequence.scene.tiltDeg))),
      tiltSin_(std::sin(deg(sequence.scene.tiltDeg))) {
  for (const auto& [user, look] : sequence.looks) renderer_.setLook(user, look);
}

Camera SequencePlayer::camera() const {
  return cameraFromFieldOfView(width_, height_, simsensor::kHorizontalFov, simsensor::kVerticalFov);
}

void SequencePlayer::draw(size_t frame, DrawnFrame& out) {
  const simsensor::SceneFrame& f = sequence_.scene.frames.at(frame);
  const auto w = static_cast<uint32_t>(width_), h = static_cast<uint32_t>(height_);
  renderer_.render(sequence_.scene, &f, w, h, out.clean, out.labels, nullptr, &out.parts);
  if (sequence_.naming != SideNaming::AsPictured)
    for (simsensor::BodyPart& p : out.parts) p = partAsTracked(p, sequence_.naming);
  out.depth = out.clean;
  if (sequence_.scene.noiseOn()) simsensor::addSensorNoise(out.depth, w, h, sequence_.scene.noiseSeed, frame);
  const simsensor::SceneUser* user = f.find(sequence_.person);
  out.personListed = user != nullptr;
  if (user == nullptr) {
    out.visibility.fill(Visibility::OutOfPicture);
    return;
  }
  out.truth = truthOf(*user, sequence_.naming);
  // Truth is given in the room's frame; a tilted sensor sees it turned about its X axis.
  if (sequence_.scene.tiltDeg != 0)
    for (Point3& p : out.truth) {
      const double y = p.y * tiltCos_ + p.z * tiltSin_, z = -p.y * tiltSin_ + p.z * tiltCos_;
      p.y = static_cast<float>(y), p.z = static_cast<float>(z);
    }
  const auto own = sequence_.looks.find(sequence_.person);
  const simsensor::BodyLook* look = own != sequence_.looks.end() ? &own->second : nullptr;
  // The renderer's projection: pixel centres at (px + 0.5, py + 0.5).
  const Camera cam = camera();
  for (int j = 0; j < kJoints; ++j) {
    const Point3& p = out.truth[j];
    const double u = width_ / 2.0 + p.x * cam.fx / p.z, v = height_ / 2.0 - p.y * cam.fy / p.z;
    if (!(p.z > 0) || u < 0 || v < 0 || u >= width_ || v >= height_) {
      out.visibility[j] = Visibility::OutOfPicture;
      continue;
    }
    const uint16_t d = out.clean[static_cast<size_t>(v) * w + static_cast<size_t>(u)];
    const double thickness = look != nullptr ? kOwnSurfaceMm[j] * lookScale(*look, static_cast<Joint>(j))
                                             : kOwnSurfaceMm[j] * sequence_.girth;
    const bool hidden = d == 0 || d < p.z - thickness - kHiddenMarginMm;
    out.visibility[j] = hidden ? Visibility::Hidden : Visibility::Seen;
  }
}

}  // namespace tracker::eval
