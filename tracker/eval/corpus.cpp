/*
 * Builds drawn sequences for measuring the tracker: people moving in front of a simulated depth
 * sensor, and furnished rooms with nobody in them. For each family, corpus() picks a body shape
 * and a setting, makes a motion for each person, and has fill() sample it into joint positions
 * frame by frame; the recorded dance instead has its own frames resampled and rescaled. The scene
 * must exist before the frames, since joints are placed on its floor, and the back wall is moved
 * last, when the frames show how far people go. Random choices in a sequence come from one seeded
 * generator, so adding, removing or reordering a draw changes what follows it in that sequence.
 */
#include "tracker/eval/corpus.h"

#include "tracker/eval/key_poses.h"
#include "osceleton.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>

namespace tracker::eval {

namespace {

using simsensor::BodyPose;
using simsensor::Position;
using simsensor::Scene;
using simsensor::SceneObject;
using simsensor::SceneUser;

constexpr double kPi = 3.14159265358979323846;
constexpr int kFps = 30;
// A sequence's seed is the base plus 100 per family plus its place in the family: tuning family 3,
// place 2 gets 100 + 300 + 2 = 402. More than 100 sequences in a family would make neighbouring
// families share seeds.
constexpr uint32_t kTuningSeedBase = 100;
constexpr uint32_t kHeldOutSeedBase = 9000;
constexpr double kRecordedDancerHeightMm = 1750;  // assumed: the recording does not say
constexpr double kWalkSpeedMmPerS = 900;
// One full cycle, a step with each leg.
constexpr double kStepPeriodS = 1.1;
// The back wall stands at least this far behind every joint of everyone in the scene, so that a
// person walking along it is drawn in front of it, never half inside it (a body reaches about
// 150 mm behind its joints).
constexpr double kWallClearanceMm = 250;

// Declared ahead because chairFor calls box before the definition further down.
SceneObject box(double x0, double y0, double z0, double x1, double y1, double z1);
SceneObject cylinder(double x, double y, double z, double radius, double height);

// Divides the raw 32-bit output by 2^32, so 2^31 becomes 0.5. The standard fixes what mt19937 puts
// out but not how its distributions use it, so std::uniform_real_distribution could give other
// numbers elsewhere. Each call uses up one draw.
double uniform(std::mt19937& rng) { return rng() / 4294967296.0; }
double between(std::mt19937& rng, double lo, double hi) { return lo + (hi - lo) * uniform(rng); }
double deg(double d) { return d * kPi / 180; }

// Where the sensor stands and how far away the person is.
struct Setting {
  double distanceMm = 2500;
  double sensorHeightMm = 1000;
  double tiltDeg = 0;  // positive: looking down
  double xMm = 0;
};

// Four kinds of setting, one per sequence of a family in turn: the usual, far and high looking
// down, near and low, and a middle distance with the sensor tilted up a little.
Setting settingFor(int k, std::mt19937& rng) {
  // The values inside the braces are evaluated from left to right, which fixes the order of the
  // draws: distance, height, tilt, sideways offset. The first case has a fixed tilt and so uses
  // three draws, the others four.
  Setting s;
  switch (k % 4) {
    case 0:
      s = {between(rng, 2200, 3000), between(rng, 800, 1200), 0, between(rng, -300, 300)};
      break;
    case 1:
      s = {between(rng, 3500, 4500), between(rng, 1500, 2000), between(rng, 10, 20), between(rng, -500, 500)};
      break;
    case 2:
      s = {between(rng, 1700, 2100), between(rng, 500, 700), between(rng, -8, -3), between(rng, -150, 150)};
      break;
    default:
      s = {between(rng, 2500, 3300), between(rng, 1000, 1400), between(rng, -10, 10),
           between(rng, -400, 400)};
      break;
  }
  return s;
}

// The sensor is the origin, so a sensor 1000 mm up puts the floor at y = -1000. The wall stands at
// 5 m or 1.5 m behind the person, whichever is farther: 3000 mm away gives 5000, 4000 mm gives
// 5500.
Scene room(const Setting& s, uint32_t seed) {
  Scene scene;
  scene.rate = kFps;
  scene.depthOnly = true;
  scene.noiseSeed = seed;
  scene.floorY = static_cast<float>(-s.sensorHeightMm);
  scene.wallZ = static_cast<float>(std::max(5000.0, s.distanceMm + 1500));
  scene.tiltDeg = static_cast<float>(s.tiltDeg);
  return scene;
}

// Turns a pose into joint positions above the scene's floor, grounding it first and handing on its
// rise so that a jump can leave the floor. The scene must have a floor, as floorY is read without
// a check.
std::array<Position, simsensor::kJointCount> jointsOf(const BodyShape& shape, BodyPose pose,
                                                      const Scene& scene) {
  pose = grounded(shape.build, pose, pose.rise);
  return simsensor::bodyJoints(shape.build, pose, *scene.floorY);
}

// A pose function of time for one person.
using Motion = std::function<BodyPose(double t)>;

// Samples each person's motion at kFps into the scene's frames. The scene's floor must be set
// before the call. The person at index i becomes user i + 1, so the first in the list is user 1,
// the one the corpus measures.
void fill(CorpusSequence& c, const std::vector<std::pair<const BodyShape*, Motion>>& people,
          const std::function<bool(size_t person, double t)>& present = nullptr) {
  // The fraction of a frame is cut off: 2.55 s at 30 frames per second gives 76 frames.
  const size_t frames = static_cast<size_t>(c.seconds * kFps);
  Scene& scene = c.drawn.scene;
  scene.frames.resize(frames);
  for (size_t i = 0; i < people.size(); ++i)
    c.drawn.looks[static_cast<uint32_t>(i + 1)] = people[i].first->look;
  for (size_t f = 0; f < frames; ++f) {
    // Time comes from the frame number rather than from a running sum, so rounding errors do not
    // build up.
    const double t = static_cast<double>(f) / kFps;
    for (size_t i = 0; i < people.size(); ++i) {
      if (present && !present(i, t)) continue;
      scene.frames[f].users.push_back(
          {static_cast<uint32_t>(i + 1), jointsOf(*people[i].first, people[i].second(t), scene)});
    }
  }
}

// Moves the wall back where needed, never forward: with the farthest joint at 4900 mm a wall at
// 5000 goes to 5150, while one at 5500 stays. It reads the finished frames, so it must run after
// they are filled.
void keepWallBehindPeople(Scene& scene) {
  if (!scene.wallZ) return;
  float farthest = 0;
  for (const simsensor::SceneFrame& f : scene.frames)
    for (const SceneUser& u : f.users)
      for (const Position& j : u.joints) farthest = std::max(farthest, j.z);
  scene.wallZ = std::max(*scene.wallZ, static_cast<float>(farthest + kWallClearanceMm));
}

// The starting point of the poses built around a setting: it sets the place and leaves every angle
// at BodyPose's default.
BodyPose standingAt(const Setting& s) {
  BodyPose p;
  p.x = s.xMm;
  p.z = s.distanceMm;
  return p;
}

// --- Standing with small moves -------------------------------------------------------------------

std::vector<KeyPose> standingKeys(const Setting& s, std::mt19937& rng) {
  // Six poses, each drawn afresh around the setting rather than from the pose before, so the
  // person does not drift: x stays within 80 mm of the setting's.
  std::vector<KeyPose> keys;
  for (int i = 0; i < 6; ++i) {
    BodyPose p = standingAt(s);
    p.x += between(rng, -80, 80);
    p.z += between(rng, -60, 60);
    p.heading = between(rng, -0.3, 0.3);
    p.trunkLean = between(rng, -0.08, 0.08);
    p.trunkFlex = between(rng, -0.05, 0.12);
    for (int side = 0; side < 2; ++side) {
      p.shoulderFlex[side] = between(rng, -0.2, 0.35);
      p.shoulderAbduct[side] = between(rng, 0.05, 0.3);
      p.elbow[side] = between(rng, 0.1, 0.7);
      p.hipFlex[side] = between(rng, -0.05, 0.1);
      p.knee[side] = between(rng, 0, 0.15);
    }
    keys.push_back({p, between(rng, 0.8, 1.6), between(rng, 0.2, 0.8)});
  }
  return keys;
}

// --- Arm work --------------------------------------------------------------------------------------

enum class ArmMove { Overhead, Across, Belly, Hips, Behind, Reach, Wave };

// Blends one arm from rest (0.12 out to the side, elbow 0.25, the rest 0) to the full move; angles
// are in radians. Overhead at amount 0.8 raises the arm to 0.12 + (2.8 - 0.12) * 0.8 = 2.264. It
// overwrites this arm's values, so it must come after anything else that sets them.
void armMove(BodyPose& p, int side, ArmMove m, double amount) {
  auto set = [&](double abduct, double flex, double elbow, double wave, double up) {
    p.shoulderAbduct[side] = 0.12 + (abduct - 0.12) * amount;
    p.shoulderFlex[side] = flex * amount;
    p.elbow[side] = 0.25 + (elbow - 0.25) * amount;
    p.wave[side] = wave * amount;
    // Not scaled by the amount: the forearm setting is taken over whole, 1 for a wave and 0
    // otherwise.
    p.forearmUp[side] = up;
  };
  switch (m) {
    case ArmMove::Overhead:
      set(2.8, 0.1, 0.2, 0, 0);
      break;
    case ArmMove::Across:
      set(0.1, 1.0, 1.3, 1.15, 0);
      break;
    case ArmMove::Belly:
      set(0.15, 0.35, 1.45, 0.95, 0);
      break;
    case ArmMove::Hips:
      set(0.75, -0.15, 1.5, 0.7, 0);
      break;
    case ArmMove::Behind:
      set(0.2, -0.5, 1.35, 1.2, 0);
      break;
    case ArmMove::Reach:
      set(0.1, 1.45, 0.05, 0, 0);
      break;
    case ArmMove::Wave:
      set(1.3, 0.2, 1.4, 0, 1);
      break;
  }
}

std::vector<KeyPose> armKeys(const Setting& s, int variant, std::mt19937& rng) {
  // Each variant its own order, and both arms, one arm or the two arms in different moves.
  static const std::vector<ArmMove> kOrders[4] = {
      {ArmMove::Overhead, ArmMove::Across, ArmMove::Reach, ArmMove::Hips, ArmMove::Belly, ArmMove::Behind},
      {ArmMove::Belly, ArmMove::Wave, ArmMove::Behind, ArmMove::Reach, ArmMove::Across, ArmMove::Overhead},
      {ArmMove::Hips, ArmMove::Reach, ArmMove::Across, ArmMove::Overhead, ArmMove::Behind, ArmMove::Belly},
      {ArmMove::Across, ArmMove::Belly, ArmMove::Overhead, ArmMove::Wave, ArmMove::Hips, ArmMove::Reach},
  };
  std::vector<KeyPose> keys{{standingAt(s), 0.8, 0.4}};
  // corpus() passes variants 0 and 1 for tuning and 2 and 3 for held-out, so the held-out orders
  // do not appear in tuning.
  const std::vector<ArmMove>& order = kOrders[variant % 4];
  for (size_t i = 0; i < order.size(); ++i) {
    BodyPose p = standingAt(s);
    p.heading = between(rng, -0.35, 0.35);
    const int mode = static_cast<int>(rng() % 3);  // both, one, each its own
    const double amount = between(rng, 0.8, 1.0);
    // Drawn even when the mode does not need it, so that each move uses up the same number of
    // draws whatever its mode.
    const int side = static_cast<int>(rng() % 2);
    if (mode == 0 || mode == 2) armMove(p, 0, order[i], amount);
    if (mode == 0) armMove(p, 1, order[i], amount);
    if (mode == 1) armMove(p, side, order[i], amount);
    // Arm 1 does the move that follows in the order, wrapping at the end: at the last of six, arm
    // 0 does number 5 and arm 1 number 0.
    if (mode == 2) armMove(p, 1, order[(i + 1) % order.size()], amount);
    keys.push_back({p, between(rng, 0.6, 1.1), between(rng, 0.2, 0.6)});
  }
  return keys;
}

// --- Whole-body work -------------------------------------------------------------------------------

enum class BodyMove { Bend, Squat, Lunge, SideLean, Jump, Kick };

// Builds one whole-body move from the standing pose, mostly scaled by `amount`. `side` picks the
// leading leg of a lunge, the kicking leg or the direction of a lean; bend, squat and jump treat
// both sides alike and ignore it.
BodyPose bodyMove(const Setting& s, BodyMove m, int side, double amount) {
  BodyPose p = standingAt(s);
  const int other = 1 - side;
  switch (m) {
    case BodyMove::Bend:  // to 90°, arms hanging
      p.trunkFlex = deg(90) * amount;
      p.hipFlex[0] = p.hipFlex[1] = -0.1 * amount;
      // The arms swing forward with the trunk, at nine tenths of its angle; without this they
      // would stay in line with the bent trunk.
      p.shoulderFlex[0] = p.shoulderFlex[1] = p.trunkFlex * 0.9;
      break;
    case BodyMove::Squat: {
      // At full amount the hips bend 1.15 rad and the knees 2 * 1.15 * 0.95 = 2.185. Bending the
      // knees nearly twice as far folds the shins back about as much as the thighs go forward,
      // which keeps the feet near the body.
      const double a = 1.15 * amount;
      p.hipFlex[0] = p.hipFlex[1] = a;
      p.knee[0] = p.knee[1] = 2 * a * 0.95;
      p.trunkFlex = 0.45 * a;
      p.shoulderFlex[0] = p.shoulderFlex[1] = 1.2 * amount;
      break;
    }
    case BodyMove::Lunge:
      // The leg on `side` goes forward and the other trails behind, with both knees bent.
      p.hipFlex[side] = 1.0 * amount, p.knee[side] = 1.1 * amount;
      p.hipFlex[other] = -0.35 * amount, p.knee[other] = 0.9 * amount;
      p.trunkFlex = 0.1 * amount;
      break;
    case BodyMove::SideLean:
      // The sign turns the lean with the side, and the arm on the other side goes overhead.
      p.trunkLean = (side == 0 ? 1 : -1) * 0.5 * amount;
      armMove(p, other, ArmMove::Overhead, amount);
      break;
    case BodyMove::Jump:
      // Up to 250 mm off the floor; jointsOf passes the rise on when it grounds the pose.
      p.rise = 250 * amount;
      p.knee[0] = p.knee[1] = 0.5 * amount;
      p.hipFlex[0] = p.hipFlex[1] = 0.25 * amount;
      p.shoulderAbduct[0] = p.shoulderAbduct[1] = 2.2 * amount;
      break;
    case BodyMove::Kick:
      // The knee's slight bend stays at 0.25 whatever the amount; the hip alone sets how high the
      // leg goes.
      p.hipFlex[side] = 1.3 * amount, p.knee[side] = 0.25;
      p.trunkFlex = -0.15 * amount;
      p.shoulderAbduct[0] = p.shoulderAbduct[1] = 0.6 * amount;
      break;
  }
  return p;
}

std::vector<KeyPose> wholeBodyKeys(const Setting& s, int variant, std::mt19937& rng) {
  static const std::vector<BodyMove> kOrders[4] = {
      {BodyMove::Bend, BodyMove::Squat, BodyMove::SideLean, BodyMove::Jump, BodyMove::Lunge, BodyMove::Kick},
      {BodyMove::Squat, BodyMove::Kick, BodyMove::Bend, BodyMove::Lunge, BodyMove::SideLean, BodyMove::Jump},
      {BodyMove::Lunge, BodyMove::Bend, BodyMove::Jump, BodyMove::SideLean, BodyMove::Squat, BodyMove::Kick},
      {BodyMove::SideLean, BodyMove::Jump, BodyMove::Squat, BodyMove::Kick, BodyMove::Bend, BodyMove::Lunge},
  };
  std::vector<KeyPose> keys{{standingAt(s), 0.8, 0.3}};
  // Each move is followed by a return to standing, so no move blends straight into the next: six
  // moves make 13 keys with the opening one.
  for (BodyMove m : kOrders[variant % 4]) {
    const BodyPose p = bodyMove(s, m, static_cast<int>(rng() % 2), between(rng, 0.75, 1.0));
    // Jumps and kicks get smaller first numbers in their keys, 0.25 to 0.4 instead of 0.7 to 1.1,
    // and so do the returns after them, 0.35 instead of 0.8.
    const bool quick = m == BodyMove::Jump || m == BodyMove::Kick;
    keys.push_back({p, quick ? between(rng, 0.25, 0.4) : between(rng, 0.7, 1.1), between(rng, 0.1, 0.5)});
    keys.push_back({standingAt(s), quick ? 0.35 : 0.8, 0.1});
  }
  return keys;
}

// --- Turning ---------------------------------------------------------------------------------------

// Legs and arms of a walking person at time t.
void walkingLimbs(BodyPose& p, double t, double stride = 1) {
  // The legs are half a cycle apart, and each arm swings against the leg on its own side. A
  // quarter cycle in, at 0.275 s, leg 0 is at +0.35 with arm 0 at -0.3, while leg 1 is at -0.35.
  const double phase = 2 * kPi * t / kStepPeriodS;
  for (int side = 0; side < 2; ++side) {
    const double swing = std::sin(phase + side * kPi);
    p.hipFlex[side] = 0.35 * swing * stride;
    // The knee runs 0.9 rad ahead of the hip, so it bends most while the leg is still swinging
    // forward. Cutting the sine off at 0 keeps it from bending the wrong way.
    p.knee[side] = (0.15 + 0.45 * std::max(0.0, std::sin(phase + side * kPi + 0.9))) * stride;
    p.shoulderFlex[side] = -0.3 * swing * stride;
    p.elbow[side] = 0.35;
  }
}

Motion turningMotion(const Setting& s, int variant, std::mt19937& rng) {
  const double reach = deg(variant % 2 == 0 ? between(rng, 150, 180) : between(rng, 90, 130));
  const double period = between(rng, 5, 7);
  const double radius = between(rng, 500, 800);
  const double direction = rng() % 2 == 0 ? 1 : -1;
  if (variant == 1 || variant == 3) {  // walking in a circle, facing along it
    // Captured by value: the function is called long after this one has returned, so references to
    // `s` or the drawn values would dangle.
    return [=](double t) {
      BodyPose p = standingAt(s);
      // The factor 0.5 halves the pace. With a radius of 600 mm the angle grows by 900 / 600 * 0.5
      // = 0.75 rad per second, so one round takes about 8.4 s.
      const double a = direction * 2 * kPi * t * kWalkSpeedMmPerS / (2 * kPi * radius) * 0.5;
      p.x = s.xMm + radius * std::sin(a);
      // The circle starts at its nearest point and is flattened to 0.8 in depth, so the person is
      // never nearer than the setting's distance and at most 1.6 radii beyond it.
      p.z = s.distanceMm + radius * (1 - std::cos(a)) * 0.8;
      p.heading = direction * (kPi / 2) + a;
      walkingLimbs(p, t);
      return p;
    };
  }
  return [=](double t) {  // turning on the spot, back and forth
    BodyPose p = standingAt(s);
    // Starts at heading 0 and swings as far as `reach` to both sides, getting there first after a
    // quarter of the period.
    p.heading = direction * reach * std::sin(2 * kPi * t / period);
    p.shoulderAbduct[0] = p.shoulderAbduct[1] = 0.35;
    p.elbow[0] = p.elbow[1] = 0.6;
    return p;
  };
}

// --- Sitting ---------------------------------------------------------------------------------------

// A chair whose seat is under the sitting pose's thighs and whose back stands behind its waist.
std::vector<SceneObject> chairFor(const BodyShape& shape, const BodyPose& sitting, const Scene& scene) {
  // Indices 16 and 20 are the first joints of the two leg blocks, the hips in OpenNI's order. The
  // seat goes under the lower of them by the leg's drawn thickness: with legs at 1.2 that is 90 mm
  // below the joint.
  const auto j = jointsOf(shape, sitting, scene);
  const double seatTop = std::min(j[16].y, j[20].y) - 75 * shape.look.legs;
  const double floor = *scene.floorY;
  const double x = sitting.x, z = sitting.z;
  const double half = 230, depthMm = shape.build.thigh * 0.9;
  // 140 mm is the average build's waist radius, so the chair's back begins where the drawn waist
  // ends, and moves back for a heavier trunk.
  const double back = z + 140 * shape.look.trunk;
  std::vector<SceneObject> chair;
  chair.push_back(box(x - half, seatTop - 40, back - depthMm, x + half, seatTop, back));
  chair.push_back(box(x - half, seatTop, back, x + half, seatTop + 480, back + 30));
  for (double cx : {x - half + 15, x + half - 15})
    for (double cz : {back - depthMm + 15, back - 15})
      chair.push_back(box(cx - 15, floor, cz - 15, cx + 15, seatTop - 40, cz + 15));
  return chair;
}

// Chairs are placed from this pose too, so a change to its legs or position moves the chair along
// with the person. `lean` sets the trunk alone, positive values bending it the same way as the
// forward bend.
BodyPose sittingPose(const Setting& s, double lean) {
  BodyPose p = standingAt(s);
  p.hipFlex[0] = p.hipFlex[1] = deg(88);
  p.knee[0] = p.knee[1] = deg(85);
  p.trunkFlex = lean;
  p.shoulderFlex[0] = p.shoulderFlex[1] = 0.5;
  p.elbow[0] = p.elbow[1] = 0.9;
  p.wave[0] = p.wave[1] = 0.4;
  return p;
}

// Moves the waist back over the seat in stages: with a 440 mm thigh the person stands 330 mm in
// front of the seated place, passes a half-bent pose at 154 mm and then sits. The last key is the
// half-bent pose again, on the way back up.
std::vector<KeyPose> sittingKeys(const Setting& s, const BodyShape& shape, std::mt19937& rng) {
  BodyPose stand = standingAt(s);
  stand.z = s.distanceMm - shape.build.thigh * 0.75;  // in front of the chair
  BodyPose halfway = stand;
  halfway.z = s.distanceMm - shape.build.thigh * 0.35;
  halfway.hipFlex[0] = halfway.hipFlex[1] = 1.0;
  halfway.knee[0] = halfway.knee[1] = 1.0;
  halfway.trunkFlex = 0.55;
  halfway.shoulderFlex[0] = halfway.shoulderFlex[1] = 0.7;
  const BodyPose seated = sittingPose(s, between(rng, -0.1, 0.15));
  BodyPose seatedArms = seated;
  armMove(seatedArms, static_cast<int>(rng() % 2), ArmMove::Reach, 0.8);
  return {{stand, 0.8, between(rng, 0.5, 1.0)},
          {halfway, between(rng, 0.9, 1.3), 0},
          {seated, 0.8, between(rng, 0.8, 1.5)},
          {seatedArms, 0.8, 0.5},
          {seated, 0.8, 0.5},
          {halfway, 0.9, 0}};
}

// --- Groups ----------------------------------------------------------------------------------------

// A person walking sideways across the picture at depth z from x0 to x1, starting at t0.
Motion walkAcross(double x0, double x1, double z, double t0) {
  // Stands at x0 until t0, walks at kWalkSpeedMmPerS and then stays at x1. From -2000 to 1000 with
  // t0 = 4 the walk takes 3000 / 900 = 3.3 s and ends at about 7.3 s. The person faces along the
  // path throughout.
  return [=](double t) {
    BodyPose p;
    const double dir = x1 > x0 ? 1 : -1;
    const double travelled = std::max(0.0, t - t0) * kWalkSpeedMmPerS;
    const double length = std::fabs(x1 - x0);
    p.x = x0 + dir * std::min(travelled, length);
    p.z = z;
    p.heading = dir * kPi / 2;
    // The limbs swing just while the person is moving; before t0 and after arriving the pose is a
    // plain standing one.
    if (t > t0 && travelled < length) walkingLimbs(p, t);
    return p;
  };
}

Motion standWithKeys(std::vector<KeyPose> keys) {
  // The function keeps its own copy of the keys, since it outlives the caller's list.
  return [keys](double t) { return poseAt(keys, t); };
}

// --- Desk -----------------------------------------------------------------------------------------

std::vector<KeyPose> deskKeys(const Setting& s, std::mt19937& rng) {
  std::vector<KeyPose> keys;
  const ArmMove moves[] = {ArmMove::Reach, ArmMove::Overhead, ArmMove::Across, ArmMove::Wave};
  for (int i = 0; i < 6; ++i) {
    BodyPose p = sittingPose(s, between(rng, -0.15, 0.35));
    p.heading = between(rng, -0.4, 0.4);
    // Every second pose moves one arm; the others keep the arms of the sitting pose.
    if (i % 2 == 1) armMove(p, static_cast<int>(rng() % 2), moves[rng() % 4], between(rng, 0.6, 1.0));
    keys.push_back({p, between(rng, 0.7, 1.2), between(rng, 0.3, 0.8)});
  }
  return keys;
}

// --- The dance ---------------------------------------------------------------------------------------

// The recording on another build: scaled to the shape's height about the floor under its first
// torso, mirrored (sides renamed so that "left" is still the picture's left) and time-warped.
DrawnSequence danceVariant(const std::string& dancePath, const BodyShape& shape, int variant,
                           std::mt19937& rng, double seconds) {
  DrawnSequence d = danceSequence(dancePath);
  Scene& scene = d.scene;
  // The output below is made to the wanted length, so the recording's own looping is no longer
  // needed.
  scene.loop = false;
  const double scale = shape.heightMm / kRecordedDancerHeightMm;
  // at() throws if the recording has no frame or no user in its first frame, rather than reading
  // past the end.
  const Position first = scene.frames.at(0).users.at(0).joints[2];
  // Scaling about the floor's height keeps feet on the floor: at scale 0.8 a joint 1000 mm above
  // it comes to 800 mm, and one at floor height does not move.
  const double px = first.x, py = *scene.floorY, pz = first.z;
  const bool mirror = variant % 2 == 1;
  // Time: a speed in [0.75, 1.3] that itself varies slowly; frames sampled by linear interpolation.
  const double speed = between(rng, 0.75, 1.3), wobble = between(rng, 0.1, 0.25), start = between(rng, 0, 4);
  const size_t out = static_cast<size_t>(seconds * kFps);
  std::vector<simsensor::SceneFrame> frames(out);
  const size_t n = scene.frames.size();
  for (size_t f = 0; f < out; ++f) {
    const double t = static_cast<double>(f) / kFps;
    // The wobble changes the speed by at most 0.25 * 2π / 3, about 0.52, which is less than the
    // slowest speed of 0.75, so the source time never runs backwards.
    const double source = (start + t * speed + wobble * std::sin(2 * kPi * t / 3)) * kFps;
    // The recording wraps when it runs out: with 300 frames, source 299.25 blends frame 299 with
    // frame 0, a quarter of the way.
    const size_t i = static_cast<size_t>(source) % n, k = (i + 1) % n;
    const double w = source - std::floor(source);
    for (const SceneUser& a : scene.frames[i].users) {
      // A user missing from the next frame has nothing to blend towards, so the joints of this
      // frame are used unchanged.
      const SceneUser* b = scene.frames[k].find(a.id);
      SceneUser u = a;
      for (int j = 0; j < simsensor::kJointCount; ++j) {
        const Position& q = b != nullptr ? b->joints[j] : a.joints[j];
        Position p{static_cast<float>(a.joints[j].x + (q.x - a.joints[j].x) * w),
                   static_cast<float>(a.joints[j].y + (q.y - a.joints[j].y) * w),
                   static_cast<float>(a.joints[j].z + (q.z - a.joints[j].z) * w)};
        p = {static_cast<float>(px + (p.x - px) * scale), static_cast<float>(py + (p.y - py) * scale),
             static_cast<float>(pz + (p.z - pz) * scale)};
        // Reflects about the first torso's x, so that the person stays in the same part of the
        // picture.
        if (mirror) p.x = static_cast<float>(2 * px - p.x);
        u.joints[j] = p;
      }
      // The loop counts joints from 1 while the array starts at 0: joint 5, at index 4, swaps with
      // joint 11, at index 10. Without the swaps a reflected left arm would carry the wrong side's
      // name.
      if (mirror)  // joints 5-16 are the arms, 17-24 the legs: left and right blocks swap
        for (int j = 5; j <= 10; ++j) std::swap(u.joints[j - 1], u.joints[j + 5]);
      if (mirror)
        for (int j = 17; j <= 20; ++j) std::swap(u.joints[j - 1], u.joints[j + 3]);
      frames[f].users.push_back(u);
    }
  }
  // Replaced only now, because each output frame reads two frames of the recording and may wrap
  // back to early ones.
  scene.frames = std::move(frames);
  scene.noiseSeed = static_cast<uint32_t>(rng());
  d.girth = 1;
  d.looks[1] = shape.look;
  return d;
}

// The first corner must hold the smaller coordinates and the second the larger, as the callers
// here pass them. The kind is left at SceneObject's default.
SceneObject box(double x0, double y0, double z0, double x1, double y1, double z1) {
  SceneObject o;
  o.a = {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(z0)};
  o.b = {static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(z1)};
  return o;
}

// Uses the same two fields differently from a box: `a` is the centre of the base, and `b` holds
// the radius and height instead of a corner.
SceneObject cylinder(double x, double y, double z, double radius, double height) {
  SceneObject o;
  o.kind = SceneObject::Kind::kCylinder;
  o.a = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  o.b = {static_cast<float>(radius), static_cast<float>(height), 0};
  return o;
}

}  // namespace

// The names start the sequence names and serve as group keys in reports, so changing one also
// changes what a filter on names matches.
const char* familyName(Family f) {
  switch (f) {
    case Family::Standing:
      return "standing";
    case Family::ArmWork:
      return "arm-work";
    case Family::WholeBody:
      return "whole-body";
    case Family::Turning:
      return "turning";
    case Family::Dance:
      return "dance";
    case Family::Sitting:
      return "sitting";
    case Family::Group:
      return "group";
    case Family::Desk:
      return "desk";
  }
  return "?";
}

// The result points into `shapes`, so the caller must keep that vector alive and unchanged as long
// as the sequences are used.
std::vector<CorpusSequence> corpus(CorpusSet set, const std::vector<BodyShape>& shapes,
                                   const std::string& dancePath, double seconds) {
  const bool heldOut = set == CorpusSet::HeldOut;
  std::vector<const BodyShape*> pool;
  for (const BodyShape& s : shapes)
    if (s.heldOut == heldOut) pool.push_back(&s);
  // Also keeps the choice of shapes below from taking a remainder by zero.
  if (pool.empty()) throw std::invalid_argument("no body shapes for this set");
  const int perFamily = heldOut ? kHeldOutPerFamily : kTuningPerFamily;
  const uint32_t seedBase = heldOut ? kHeldOutSeedBase : kTuningSeedBase;

  std::vector<CorpusSequence> out;
  for (int fam = 0; fam < kFamilies; ++fam) {
    const Family family = static_cast<Family>(fam);
    for (int k = 0; k < perFamily; ++k) {
      CorpusSequence c;
      c.family = family;
      c.variant = (heldOut ? 2 : 0) + k % 2;
      c.seed = seedBase + static_cast<uint32_t>(fam * 100 + k);
      c.seconds = seconds;
      // Shapes spread so that each is measured equally often over the families.
      c.shape = pool[static_cast<size_t>(fam + 2 * k) % pool.size()];
      // A generator of its own for each sequence, so a change to one motion leaves the other
      // sequences as they were.
      std::mt19937 rng(c.seed);
      const BodyShape& shape = *c.shape;
      Setting s = settingFor(k, rng);
      // Another name for c.drawn, so what fill() writes through `c` is seen here, and the other
      // way round.
      DrawnSequence& d = c.drawn;
      d.naming = SideNaming::Anatomical;
      d.person = 1;
      // Must come before fill(), which places joints on this scene's floor. The families that
      // change the setting below have to build the room again.
      d.scene = room(s, c.seed);
      std::string what;
      switch (family) {
        case Family::Standing:
          fill(c, {{&shape, standWithKeys(standingKeys(s, rng))}});
          what = "standing with small moves";
          break;
        case Family::ArmWork:
          fill(c, {{&shape, standWithKeys(armKeys(s, c.variant, rng))}});
          what = "arm work, order " + std::to_string(c.variant);
          break;
        case Family::WholeBody:
          fill(c, {{&shape, standWithKeys(wholeBodyKeys(s, c.variant, rng))}});
          what = "bends, squats, lunges, side leans, jumps and kicks, order " + std::to_string(c.variant);
          break;
        case Family::Turning:
          fill(c, {{&shape, turningMotion(s, c.variant, rng)}});
          what = c.variant % 2 == 1 ? "walking in a circle" : "turning on the spot up to about 180°";
          break;
        case Family::Dance:
          // Replaces the whole drawn sequence, including the room, naming and person set above,
          // with what comes from the recording.
          d = danceVariant(dancePath, shape, c.variant, rng, seconds);
          what = std::string("the recorded dance, time-warped") + (c.variant % 2 == 1 ? ", mirrored" : "");
          break;
        case Family::Sitting: {
          // Limits the setting so that a far one of 3500 to 4500 mm becomes 3300; the tilt stays
          // as drawn.
          s.distanceMm = std::clamp(s.distanceMm, 1800.0, 3300.0);
          s.sensorHeightMm = std::clamp(s.sensorHeightMm, 700.0, 1600.0);
          // Floor and wall depend on the values just changed. The chair is added afterwards, since
          // the new room would wipe it out.
          d.scene = room(s, c.seed);
          d.scene.objects = chairFor(shape, grounded(shape.build, sittingPose(s, 0)), d.scene);
          fill(c, {{&shape, standWithKeys(sittingKeys(s, shape, rng))}});
          what = "sitting down on a chair and standing up";
          break;
        }
        case Family::Group: {
          s.distanceMm = std::clamp(s.distanceMm, 1800.0, 3200.0);
          d.scene = room(s, c.seed);
          // Offsets 0, 1 and 3 from the first person's place give three different shapes whenever
          // the pool holds at least four.
          const BodyShape& second = *pool[static_cast<size_t>(fam + 2 * k + 1) % pool.size()];
          const BodyShape& third = *pool[static_cast<size_t>(fam + 2 * k + 3) % pool.size()];
          // Half the picture's width per unit of depth: multiplied by a person's depth it gives
          // the picture's edge there. The extra 400 mm used below starts walkers outside the
          // picture.
          const double halfWidth = std::tan(simsensor::kHorizontalFov / 2);
          const double z = s.distanceMm;
          std::vector<KeyPose> still = standingKeys(s, rng);
          switch (c.variant) {
            case 0:  // crossing, one passing behind, then a third coming and going
              // The two start together from opposite sides, and the measured person is the nearer
              // one, so it covers the other as they meet. The third stops at x = -300.
              fill(c, {{&shape, walkAcross(-halfWidth * z - 400, halfWidth * z + 400, z, 0.3)},
                       {&second,
                        walkAcross(halfWidth * (z + 900) + 400, -halfWidth * (z + 900) - 400, z + 900, 0.3)},
                       {&third, walkAcross(-halfWidth * (z + 400) - 400, -300, z + 400, 4)}});
              what = "two crossing 0.9 m apart in depth, a third coming in";
              break;
            case 1: {  // side by side touching, then one leaves and another comes behind
              // The distance between centres at which the arms just touch: shoulder halves of 180
              // and 170 mm with arm looks of 1.0 and 1.1 give 350 + 80 + 88 = 518 mm.
              const double gap = (shape.build.shoulderHalf + second.build.shoulderHalf) +
                                 80 * shape.look.arms + 80 * second.look.arms;
              Setting beside = s;
              beside.xMm = s.xMm + gap;
              const std::vector<KeyPose> besideKeys = standingKeys(beside, rng);
              // The start time of 4 s must match the switch in the second person's function below;
              // if one is changed alone, the person jumps or waits.
              const Motion leave = walkAcross(beside.xMm, halfWidth * z + 500, z, 4);
              fill(c, {{&shape, standWithKeys(still)},
                       {&second, [=](double t) { return t < 4 ? poseAt(besideKeys, t) : leave(t); }},
                       {&third, walkAcross(-halfWidth * (z + 1000) - 400, s.xMm + 200, z + 1000, 3.5)}});
              what = "side by side touching, one leaving, another coming behind";
              break;
            }
            case 2:  // crossing close in depth, a third coming and going behind
              // The measured person is again the nearer one; the other sets off 0.2 s later from
              // the opposite side.
              fill(c, {{&shape, walkAcross(halfWidth * z + 400, -halfWidth * z - 400, z, 0.3)},
                       {&second,
                        walkAcross(-halfWidth * (z + 450) - 400, halfWidth * (z + 450) + 400, z + 450, 0.5)},
                       {&third, walkAcross(halfWidth * (z + 1300) + 400, s.xMm - 200, z + 1300, 3)}});
              what = "two crossing 0.45 m apart in depth, a third coming in behind";
              break;
            default: {  // one behind another, then side by side touching
              const double gap = (shape.build.shoulderHalf + second.build.shoulderHalf) +
                                 80 * shape.look.arms + 80 * second.look.arms;
              fill(c, {{&shape, standWithKeys(still)},
                       {&second,
                        [=](double t) {
                          BodyPose p;
                          // 0 until 3 s and 1 from 5.5 s on, so the person waits behind, comes
                          // forward for 2.5 s and then stays beside.
                          const double a = std::clamp((t - 3) / 2.5, 0.0, 1.0);
                          // Eases the move in and out, with no speed at either end. At 4.25 s both
                          // a and e are 0.5, so the person is 500 mm behind and halfway across.
                          const double e = a * a * (3 - 2 * a);
                          p.x = s.xMm + 60 + (gap - 60) * e;
                          p.z = z + 1000 * (1 - e);
                          if (a > 0 && a < 1) walkingLimbs(p, t, 0.6);
                          return p;
                        }},
                       {&third, walkAcross(halfWidth * (z + 1800) + 400, -halfWidth * (z + 1800) - 400,
                                           z + 1800, 1)}});
              what = "one behind another, coming forward to stand beside";
              break;
            }
          }
          break;
        }
        case Family::Desk: {
          // The sensor on top of a monitor at the desk's far side, a little below the sitting
          // person's eyes, looking across the desk; desk and chair fit the person's size.
          s.distanceMm = between(rng, 800, 1200);
          s.tiltDeg = between(rng, -4, 4);
          s.xMm = between(rng, -100, 100);
          // The desk grows with the person within limits: 1750 mm tall gives 717.5, 1100 would
          // give 451 and is raised to 500, and 2000 would give 820 and is lowered to 760.
          const double deskTop = std::clamp(0.41 * shape.heightMm, 500.0, 760.0);
          {
            // A throwaway room, needed because the sensor's height depends on where the seated
            // head comes to. Subtracting the floor's height takes the probe's own sensor height
            // out of the result.
            Scene probe = room(s, c.seed);
            const auto seated = jointsOf(shape, sittingPose(s, 0), probe);
            const double headTop = seated[0].y - *probe.floorY + 105 * shape.look.head;
            // Between 150 and 300 mm below the top of the head, but at least 150 mm above the
            // desk, which matters for small people.
            s.sensorHeightMm = std::max(deskTop + 150, headTop - between(rng, 150, 300));
          }
          // Built after the height is settled, because the floor is placed from it.
          d.scene = room(s, c.seed);
          const double floor = *d.scene.floorY;
          SceneObject desk;
          desk.a = {-700, static_cast<float>(floor + deskTop - 40), 250};
          // The desk ends 330 mm in front of the person. Even at the shortest distance, 800 mm,
          // that is 470, still beyond the far edge at 250.
          desk.b = {700, static_cast<float>(floor + deskTop), static_cast<float>(s.distanceMm - 330)};
          d.scene.objects.push_back(desk);
          for (const SceneObject& o : chairFor(shape, grounded(shape.build, sittingPose(s, 0)), d.scene))
            d.scene.objects.push_back(o);
          fill(c, {{&shape, standWithKeys(deskKeys(s, rng))}});
          what = "at a desk, seen from the waist up";
          break;
        }
      }
      // Runs for every family once its frames are complete, the dance included.
      keepWallBehindPeople(d.scene);
      char where[160];
      std::snprintf(where, sizeof where, " at %.1f m, sensor %.2f m high, tilted %.0f°", s.distanceMm / 1000,
                    s.sensorHeightMm / 1000, s.tiltDeg);
      d.name = std::string(familyName(family)) + "-" + std::to_string(c.variant) + "-" + shape.name;
      // The dance does not use the setting, so its description leaves it out. The noise seed is
      // read back from the scene because the dance draws its own.
      d.description = what + (family == Family::Dance ? std::string() : std::string(where)) + ", " +
                      shape.name + ", noise seed " + std::to_string(d.scene.noiseSeed);
      out.push_back(std::move(c));
    }
  }
  return out;
}

}  // namespace tracker::eval

namespace tracker::eval {

// Makes each layout twice, first with the sensor's noise and then without: nine layouts give 18
// sequences. Nothing is random here except that noise, and its seed is fixed.
std::vector<DrawnSequence> emptyRooms(size_t frames) {
  constexpr double kFloor = -1000;  // mm: the sensor 1 m above the floor
  struct Layout {
    const char* name;
    std::vector<SceneObject> objects;
    std::optional<float> sideWallX;
  };
  // A short name for the floor, so that f + 700 reads as 700 mm above it.
  const double f = kFloor;
  std::vector<SceneObject> chairBacks, tables, door, coatStand, plants, pillar, corner, nearCut;
  for (double x : {-900.0, 700.0}) {  // two chairs, backs to the sensor
    chairBacks.push_back(box(x - 220, f + 430, 2300, x + 220, f + 470, 2700));
    chairBacks.push_back(box(x - 220, f + 470, 2300, x + 220, f + 950, 2330));
    for (double dx : {-200.0, 185.0})
      for (double z : {2300.0, 2670.0}) chairBacks.push_back(box(x + dx, f, z, x + dx + 15, f + 430, z + 30));
  }
  // A 40 mm thick top whose upper side is 740 mm above the floor; the legs below end where it
  // begins.
  tables.push_back(box(-800, f + 700, 2600, 600, f + 740, 3400));
  for (double x : {-780.0, 560.0})
    for (double z : {2620.0, 3340.0}) tables.push_back(box(x, f, z, x + 40, f + 700, z + 40));
  tables.push_back(box(900, f, 1900, 1500, f + 760, 2500));  // a low cupboard
  // Two posts and a beam leave an opening 740 mm wide and 2050 mm high, 100 mm in front of the
  // wall at 4600.
  door.push_back(box(-450, f, 4300, -370, f + 2050, 4500));
  door.push_back(box(370, f, 4300, 450, f + 2050, 4500));
  door.push_back(box(-450, f + 2050, 4300, 450, f + 2130, 4500));
  // The cylinders share one axis and overlap: a thin pole, a flat foot and two wider pieces for
  // the coats.
  coatStand.push_back(cylinder(600, f, 2600, 22, 1800));
  coatStand.push_back(cylinder(600, f, 2600, 220, 30));
  coatStand.push_back(cylinder(600, f + 1550, 2600, 180, 60));  // coats hanging near the top
  coatStand.push_back(cylinder(600, f + 1050, 2600, 150, 500));
  plants.push_back(cylinder(-700, f, 3000, 200, 350));         // the pot
  plants.push_back(cylinder(-700, f + 350, 3000, 260, 1250));  // the leaves, as a column
  plants.push_back(cylinder(800, f, 2200, 150, 300));
  plants.push_back(cylinder(800, f + 300, 2200, 200, 1300));
  pillar.push_back(cylinder(-200, f, 2600, 180, 1750));             // as wide and tall as a person
  nearCut.push_back(box(-1200, f, 700, -380, f + 1050, 1000));      // a shelf at the left edge, 0.7 m away
  nearCut.push_back(box(500, f + 600, 900, 1300, f + 1600, 1100));  // something at the right edge, 0.9 m
  // The furnished room takes copies of the single layouts' objects, so a change to one of those
  // shows up here as well.
  std::vector<SceneObject> all;
  for (const auto* v : {&chairBacks, &tables, &door, &coatStand, &plants, &pillar, &nearCut})
    all.insert(all.end(), v->begin(), v->end());
  const std::vector<Layout> layouts = {
      {"chair-backs", chairBacks, std::nullopt},
      {"tables", tables, std::nullopt},
      {"door-frame", door, std::nullopt},
      {"coat-stand", coatStand, std::nullopt},
      {"tall-plants", plants, std::nullopt},
      {"person-sized-cylinder", pillar, std::nullopt},
      {"wall-corner", {}, 1600.0f},
      {"near-objects-cut", nearCut, std::nullopt},
      {"furnished", all, 2200.0f},
  };
  std::vector<DrawnSequence> out;
  for (bool noise : {true, false})
    for (const Layout& l : layouts) {
      DrawnSequence d;
      d.name = std::string("room-") + l.name + (noise ? "" : "-clean");
      d.description = std::string("nobody: ") + l.name + (noise ? ", with the sensor's noise" : ", no noise");
      d.scene.rate = kFps;
      d.scene.depthOnly = true;
      d.scene.noise = noise;
      // The same seed for all the rooms, so they differ in their objects and walls and not in how
      // the noise was started.
      d.scene.noiseSeed = 77;
      d.scene.floorY = static_cast<float>(kFloor);
      d.scene.wallZ = 4600;
      d.scene.sideWallX = l.sideWallX;
      // Copied rather than moved, because the second pass over the layouts needs the objects
      // again.
      d.scene.objects = l.objects;
      // The frames have no users in them; their number alone sets how long the empty room is
      // shown.
      d.scene.frames.resize(frames);
      // No user: people in the other sequences are numbered from 1.
      d.person = 0;
      out.push_back(std::move(d));
    }
  return out;
}

}  // namespace tracker::eval
