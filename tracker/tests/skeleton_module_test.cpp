// The tracker's skeleton capability through Debian's libOpenNI, as OpenNI programs use it: drawn
// people (the simulated sensor in depth-only mode, noise on, one frame per update) calibrate
// without a pose, fail to when they cannot be seen, succeed when asked again once they can, and
// are tracked with the joints and profiles OpenNI trackers offer.
#include "simsensor/src/body_model.h"  // the drawing's body model
#include "scene.h"

#include <XnCppWrapper.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr float kFloorY = -1000;  // mm below the sensor
constexpr int kFps = 30;
constexpr int kCalibrationFrames = 90;  // the tracker's time allowed for a calibration (3 s)
constexpr int kTrackedJoints = 15;

simsensor::Scene room() {
  simsensor::Scene scene;
  scene.lockstep = true;
  scene.rate = kFps;
  scene.depthOnly = true;  // noise on
  scene.floorY = kFloorY;
  scene.wallZ = 4500;
  return scene;
}

simsensor::SceneUser person(uint32_t id, double x, double z, double scale = 1.0) {
  simsensor::BodyPose pose;
  pose.x = x;
  pose.z = z;
  return {id, simsensor::bodyJoints(simsensor::BodyBuild{}.scaled(scale), pose, kFloorY)};
}

struct Calibrations {
  struct End {
    int frame;
    XnUserID user;
    XnCalibrationStatus status;
  };
  std::vector<std::pair<int, XnUserID>> starts;
  std::vector<End> ends;
  int frame = 0;
  bool askAgainOnFailure = false;  // as posewire's worker does
  bool trackOnSuccess = false;
  static void XN_CALLBACK_TYPE onStart(xn::SkeletonCapability&, XnUserID id, void* c) {
    auto* self = static_cast<Calibrations*>(c);
    self->starts.push_back({self->frame, id});
  }
  static void XN_CALLBACK_TYPE onComplete(xn::SkeletonCapability& skeleton, XnUserID id,
                                          XnCalibrationStatus status, void* c) {
    auto* self = static_cast<Calibrations*>(c);
    self->ends.push_back({self->frame, id, status});
    if (status == XN_CALIBRATION_STATUS_OK && self->trackOnSuccess) {
      EXPECT_EQ(skeleton.StartTracking(id), XN_STATUS_OK);
    }
    if (status != XN_CALIBRATION_STATUS_OK && self->askAgainOnFailure) {
      EXPECT_EQ(skeleton.RequestCalibration(id, TRUE), XN_STATUS_OK);
    }
  }
};

// A drawn scene played through the simulated sensor's depth and the tracker's users, both loaded
// by OpenNI from the build's registry; the test steps it one frame at a time.
class Playback {
 public:
  xn::Context context;
  xn::UserGenerator users;
  xn::DepthGenerator depth;
  Calibrations calibrations;

  explicit Playback(const simsensor::Scene& scene, const char* registry = TRACKER_SIM_ROOT) {
    path_ = ::testing::TempDir() + "tracker_skeleton_" + std::to_string(counter_++) + ".scene";
    std::ofstream(path_) << simsensor::formatScene(scene);
    setenv("SIMSENSOR_SCENE", path_.c_str(), 1);
    setenv("OPEN_NI_INSTALL_PATH", registry, 1);
    unsetenv("OPENTRACKER_ON_ALL_DEPTH");
    EXPECT_EQ(context.Init(), XN_STATUS_OK);
    EXPECT_EQ(users.Create(context), XN_STATUS_OK);
    EXPECT_STREQ(users.GetInfo().GetDescription().strName, "OpenTracker");
    EXPECT_EQ(context.FindExistingNode(XN_NODE_TYPE_DEPTH, depth), XN_STATUS_OK);
    xn::SkeletonCapability skeleton = users.GetSkeletonCap();
    EXPECT_EQ(skeleton.RegisterToCalibrationStart(Calibrations::onStart, &calibrations, start_),
              XN_STATUS_OK);
    EXPECT_EQ(skeleton.RegisterToCalibrationComplete(Calibrations::onComplete, &calibrations, complete_),
              XN_STATUS_OK);
    EXPECT_EQ(context.StartGeneratingAll(), XN_STATUS_OK);
  }
  ~Playback() {
    users.GetSkeletonCap().UnregisterFromCalibrationStart(start_);
    users.GetSkeletonCap().UnregisterFromCalibrationComplete(complete_);
    context.StopGeneratingAll();
    depth.Release();
    users.Release();
    context.Release();
    unsetenv("SIMSENSOR_SCENE");
    std::remove(path_.c_str());
  }
  xn::SkeletonCapability skeleton() { return users.GetSkeletonCap(); }

  void step() {
    ++calibrations.frame;
    ASSERT_EQ(context.WaitOneUpdateAll(users), XN_STATUS_OK);
  }
  // The user whose centre of mass lies nearest (x, z) on the floor plan, or 0 for none within 0.7 m.
  XnUserID userAt(double x, double z) {
    XnUserID ids[15];
    XnUInt16 count = 15;
    EXPECT_EQ(users.GetUsers(ids, count), XN_STATUS_OK);
    XnUserID best = 0;
    double bestDistance = 700;
    for (int i = 0; i < count; ++i) {
      XnPoint3D com;
      if (users.GetCoM(ids[i], com) != XN_STATUS_OK) continue;
      const double d = std::hypot(com.X - x, com.Z - z);
      if (d < bestDistance) best = ids[i], bestDistance = d;
    }
    return best;
  }

 private:
  static inline int counter_ = 0;
  std::string path_;
  XnCallbackHandle start_ = nullptr, complete_ = nullptr;
};

// One person standing 2.2 m away for `seconds`.
simsensor::Scene standing(double seconds, double z = 2200) {
  simsensor::Scene scene = room();
  scene.frames.resize(static_cast<size_t>(seconds * kFps));
  for (simsensor::SceneFrame& f : scene.frames) f.users.push_back(person(1, 0, z));
  return scene;
}

// Steps until the person standing at (0, z) is a user; returns it.
XnUserID findThePerson(Playback& run, double z = 2200) {
  for (int i = 0; i < 30; ++i) {
    run.step();
    if (XnUserID id = run.userAt(0, z)) return id;
  }
  ADD_FAILURE() << "nobody found";
  return 0;
}

TEST(TrackerSkeleton, APersonInViewCalibratesWithoutAPoseAndIsTrackedWithFifteenJoints) {
  Playback run(standing(5));
  xn::SkeletonCapability skeleton = run.skeleton();
  EXPECT_FALSE(skeleton.NeedPoseForCalibration());
  const XnUserID id = findThePerson(run);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(skeleton.StartTracking(id), XN_STATUS_INVALID_OPERATION);  // not calibrated yet
  ASSERT_EQ(skeleton.RequestCalibration(id, TRUE), XN_STATUS_OK);
  EXPECT_TRUE(skeleton.IsCalibrating(id));
  EXPECT_NE(skeleton.RequestCalibration(id + 50, TRUE), XN_STATUS_OK);
  run.calibrations.trackOnSuccess = true;
  const int requested = run.calibrations.frame;
  for (int i = 0; i < kCalibrationFrames && run.calibrations.ends.empty(); ++i) run.step();
  // Started at the first update after the request; ended with OK within the time allowed.
  ASSERT_EQ(run.calibrations.starts.size(), 1u);
  EXPECT_EQ(run.calibrations.starts[0].first, requested + 1);
  ASSERT_EQ(run.calibrations.ends.size(), 1u);
  EXPECT_EQ(run.calibrations.ends[0].user, id);
  EXPECT_EQ(run.calibrations.ends[0].status, XN_CALIBRATION_STATUS_OK);
  std::printf("calibrated %d frames after the request\n", run.calibrations.ends[0].frame - requested);
  EXPECT_TRUE(skeleton.IsCalibrated(id));
  EXPECT_FALSE(skeleton.IsCalibrating(id));
  // Tracking started from the completion handler: the joints are there before the next update.
  ASSERT_TRUE(skeleton.IsTracking(id));
  XnSkeletonJointPosition torso{};
  ASSERT_EQ(skeleton.GetSkeletonJointPosition(id, XN_SKEL_TORSO, torso), XN_STATUS_OK);
  EXPECT_GT(torso.fConfidence, 0);
  EXPECT_NEAR(torso.position.Z, 2200, 300);

  for (int i = 0; i < 5; ++i) run.step();
  int available = 0;
  for (int j = 1; j <= 24; ++j) {
    const XnSkeletonJoint joint = static_cast<XnSkeletonJoint>(j);
    XnSkeletonJointTransformation t;
    std::memset(&t, 0x5A, sizeof t);
    const XnSkeletonJointTransformation before = t;
    const XnStatus status = skeleton.GetSkeletonJoint(id, joint, t);
    if (!skeleton.IsJointAvailable(joint)) {
      // Not tracked: an error, and the caller's record as it was.
      EXPECT_NE(status, XN_STATUS_OK) << j;
      EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0) << j;
      continue;
    }
    ++available;
    ASSERT_EQ(status, XN_STATUS_OK) << j;
    EXPECT_GE(t.position.fConfidence, 0) << j;
    EXPECT_LE(t.position.fConfidence, 1) << j;
    EXPECT_GT(t.position.position.Z, 1500) << j;
    EXPECT_LT(t.position.position.Z, 3000) << j;
    if (joint != XN_SKEL_TORSO) {
      // Only the torso has an orientation: identity, confidence 0, for the others.
      const XnFloat identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      EXPECT_EQ(std::memcmp(t.orientation.orientation.elements, identity, sizeof identity), 0) << j;
      EXPECT_EQ(t.orientation.fConfidence, 0) << j;
    }
    XnSkeletonJointPosition p;
    XnSkeletonJointOrientation o;
    ASSERT_EQ(skeleton.GetSkeletonJointPosition(id, joint, p), XN_STATUS_OK);
    ASSERT_EQ(skeleton.GetSkeletonJointOrientation(id, joint, o), XN_STATUS_OK);
    EXPECT_EQ(std::memcmp(&p, &t.position, sizeof p), 0) << j;
    EXPECT_EQ(std::memcmp(&o, &t.orientation, sizeof o), 0) << j;
  }
  EXPECT_EQ(available, kTrackedJoints);
  // The torso's axes form a rotation (orthonormal columns).
  XnSkeletonJointOrientation torsoAxes;
  ASSERT_EQ(skeleton.GetSkeletonJointOrientation(id, XN_SKEL_TORSO, torsoAxes), XN_STATUS_OK);
  const XnFloat* m = torsoAxes.orientation.elements;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      const double dot = m[a] * m[b] + m[3 + a] * m[3 + b] + m[6 + a] * m[6 + b];
      EXPECT_NEAR(dot, a == b ? 1 : 0, 1e-3) << a << "," << b;
    }

  // Stopped: no joints, calibration kept; started again; reset: neither.
  ASSERT_EQ(skeleton.StopTracking(id), XN_STATUS_OK);
  EXPECT_FALSE(skeleton.IsTracking(id));
  EXPECT_EQ(skeleton.GetSkeletonJointPosition(id, XN_SKEL_HEAD, torso), XN_STATUS_USER_IS_NOT_BEING_TRACKED);
  EXPECT_TRUE(skeleton.IsCalibrated(id));
  ASSERT_EQ(skeleton.StartTracking(id), XN_STATUS_OK);
  ASSERT_EQ(skeleton.Reset(id), XN_STATUS_OK);
  EXPECT_FALSE(skeleton.IsTracking(id));
  EXPECT_FALSE(skeleton.IsCalibrated(id));
}

TEST(TrackerSkeleton, WithADamagedBodyPartForestTheModuleSaysSoAndTracksWithoutIt) {
  ::testing::internal::CaptureStderr();
  {
    Playback run(standing(3), TRACKER_DAMAGED_PARTS_ROOT);
    const XnUserID id = findThePerson(run);
    ASSERT_NE(id, 0u);
    run.calibrations.trackOnSuccess = true;
    ASSERT_EQ(run.skeleton().RequestCalibration(id, TRUE), XN_STATUS_OK);
    for (int i = 0; i < kCalibrationFrames && run.calibrations.ends.empty(); ++i) run.step();
    for (int i = 0; i < 10; ++i) run.step();
    ASSERT_TRUE(run.skeleton().IsTracking(id));
    XnSkeletonJointPosition head{};
    ASSERT_EQ(run.skeleton().GetSkeletonJointPosition(id, XN_SKEL_HEAD, head), XN_STATUS_OK);
    EXPECT_GT(head.fConfidence, 0);
    EXPECT_NEAR(head.position.Z, 2200, 300);
  }
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("no body-part forest"), std::string::npos) << said;
  EXPECT_NE(said.find("damaged-parts/opentracker-body-parts.forest: checksum does not match"),
            std::string::npos)
      << said;
}

TEST(TrackerSkeleton, HiddenForLongerThanACalibrationMayTakeItFailsAndAskedAgainItSucceedsOnceSeen) {
  // B stands 3.5 m away; A walks in front of B and stays there; after about 3.5 s hidden, B steps
  // out to the side.
  constexpr double kNearZ = 1500, kFarZ = 3500;
  constexpr int kHidden = 45, kAside = 175, kEnd = 300;  // frames: A in front of B, B clear of A
  simsensor::Scene scene = room();
  scene.frames.resize(kEnd);
  for (int f = 0; f < kEnd; ++f) {
    double ax = 0, bx = 0;
    if (f < 20) ax = -900;
    else if (f < kHidden) ax = -900 + 900.0 * (f - 20) / (kHidden - 20);
    if (f >= kAside) bx = 1200;
    else if (f >= kAside - 25) bx = 1200.0 * (f - (kAside - 25)) / 25;
    scene.frames[f].users = {person(1, ax, kNearZ), person(2, bx, kFarZ)};
  }
  Playback run(scene);
  xn::SkeletonCapability skeleton = run.skeleton();
  XnUserID b = 0;
  while (run.calibrations.frame < 20) {
    run.step();
    if (!b) b = run.userAt(0, kFarZ);
  }
  ASSERT_NE(b, 0u);
  while (run.calibrations.frame < kHidden + 5) run.step();
  // Hidden: the tracker keeps B (no cells seen) while a calibration is asked for.
  XnUInt16 count = run.users.GetNumberOfUsers();
  EXPECT_EQ(count, 2);
  run.calibrations.askAgainOnFailure = true;
  run.calibrations.trackOnSuccess = true;
  ASSERT_EQ(skeleton.RequestCalibration(b, TRUE), XN_STATUS_OK);
  const int requested = run.calibrations.frame;
  while (run.calibrations.frame < kEnd - 1 && !skeleton.IsTracking(b)) run.step();

  std::vector<Calibrations::End> ofB;
  for (const auto& e : run.calibrations.ends)
    if (e.user == b) ofB.push_back(e);
  ASSERT_GE(ofB.size(), 2u);
  // The first failed when the time ran out, saying the person was not in view ...
  EXPECT_EQ(ofB[0].status, XN_CALIBRATION_STATUS_NO_USER);
  EXPECT_EQ(ofB[0].frame, requested + kCalibrationFrames);
  // ... and the one asked for at once after it succeeded once B was in view again: B stayed one
  // user throughout (the tracker keeps a user hidden behind someone nearer).
  EXPECT_EQ(ofB.back().status, XN_CALIBRATION_STATUS_OK);
  EXPECT_GT(ofB.back().frame, kAside - 25);
  EXPECT_TRUE(skeleton.IsTracking(b));
  std::printf("B: %zu calibrations, the last ended OK in frame %d\n", ofB.size(), ofB.back().frame);
}

XnUInt16 activeJoints(xn::SkeletonCapability& skeleton, XnSkeletonJoint* joints) {
  XnUInt16 n = 24;
  EXPECT_EQ(skeleton.EnumerateActiveJoints(joints, n), XN_STATUS_OK);
  return n;
}

void XN_CALLBACK_TYPE countChange(xn::ProductionNode&, void* count) { ++*static_cast<int*>(count); }

TEST(TrackerSkeleton, ProfilesChooseTheJointsDeliveredAndInactiveJointsLeaveTheRecordAlone) {
  Playback run(standing(4));
  xn::SkeletonCapability skeleton = run.skeleton();
  int changes = 0;
  XnCallbackHandle h = nullptr;
  ASSERT_EQ(skeleton.RegisterToJointConfigurationChange(countChange, &changes, h), XN_STATUS_OK);
  struct Case {
    XnSkeletonProfile profile;
    std::vector<int> joints;  // OpenNI's numbers
  };
  const Case cases[] = {
      {XN_SKEL_PROFILE_NONE, {}},
      {XN_SKEL_PROFILE_HEAD_HANDS, {1, 9, 15}},
      {XN_SKEL_PROFILE_UPPER, {1, 2, 3, 6, 7, 9, 12, 13, 15}},
      {XN_SKEL_PROFILE_LOWER, {3, 17, 18, 20, 21, 22, 24}},
      {XN_SKEL_PROFILE_ALL, {1, 2, 3, 6, 7, 9, 12, 13, 15, 17, 18, 20, 21, 22, 24}},
  };
  XnSkeletonJoint listed[24];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    EXPECT_TRUE(skeleton.IsProfileAvailable(c.profile));
    ASSERT_EQ(skeleton.SetSkeletonProfile(c.profile), XN_STATUS_OK);
    const XnUInt16 n = activeJoints(skeleton, listed);
    ASSERT_EQ(n, c.joints.size());
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(listed[i], c.joints[i]);
    for (int j = 1; j <= 24; ++j)
      EXPECT_EQ(skeleton.IsJointActive(static_cast<XnSkeletonJoint>(j)) != FALSE,
                std::find(c.joints.begin(), c.joints.end(), j) != c.joints.end())
          << j;
  }
  EXPECT_EQ(changes, 5);
  EXPECT_FALSE(skeleton.IsProfileAvailable(static_cast<XnSkeletonProfile>(9)));
  EXPECT_NE(skeleton.SetSkeletonProfile(static_cast<XnSkeletonProfile>(9)), XN_STATUS_OK);
  // Joints one by one; untracked ones never become active.
  ASSERT_EQ(skeleton.SetJointActive(XN_SKEL_LEFT_KNEE, FALSE), XN_STATUS_OK);
  ASSERT_EQ(skeleton.SetJointActive(XN_SKEL_WAIST, TRUE), XN_STATUS_OK);
  EXPECT_FALSE(skeleton.IsJointActive(XN_SKEL_LEFT_KNEE));
  EXPECT_FALSE(skeleton.IsJointActive(XN_SKEL_WAIST));
  EXPECT_EQ(activeJoints(skeleton, listed), kTrackedJoints - 1);
  EXPECT_NE(skeleton.SetJointActive(static_cast<XnSkeletonJoint>(25), TRUE), XN_STATUS_OK);
  // Enumerating never writes past the count asked for.
  XnSkeletonJoint two[3] = {XN_SKEL_WAIST, XN_SKEL_WAIST, XN_SKEL_WAIST};
  XnUInt16 n = 2;
  ASSERT_EQ(skeleton.EnumerateActiveJoints(two, n), XN_STATUS_OK);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(two[2], XN_SKEL_WAIST);

  // Tracked with the head and hands only: an inactive joint is an error, the record untouched.
  const XnUserID id = findThePerson(run);
  ASSERT_NE(id, 0u);
  ASSERT_EQ(skeleton.SetSkeletonProfile(XN_SKEL_PROFILE_HEAD_HANDS), XN_STATUS_OK);
  run.calibrations.trackOnSuccess = true;
  ASSERT_EQ(skeleton.RequestCalibration(id, FALSE), XN_STATUS_OK);
  for (int i = 0; i < kCalibrationFrames && !skeleton.IsTracking(id); ++i) run.step();
  ASSERT_TRUE(skeleton.IsTracking(id));
  XnSkeletonJointPosition p{{1, 2, 3}, 0.25f};
  EXPECT_EQ(skeleton.GetSkeletonJointPosition(id, XN_SKEL_NECK, p), XN_STATUS_JOINT_IS_NOT_ACTIVE);
  EXPECT_EQ(p.position.X, 1);
  EXPECT_EQ(p.position.Y, 2);
  EXPECT_EQ(p.position.Z, 3);
  EXPECT_EQ(p.fConfidence, 0.25f);
  EXPECT_EQ(skeleton.GetSkeletonJointPosition(id, XN_SKEL_HEAD, p), XN_STATUS_OK);
  EXPECT_EQ(skeleton.GetSkeletonJointPosition(id + 50, XN_SKEL_HEAD, p), XN_STATUS_NO_SUCH_USER);
  skeleton.UnregisterFromJointConfigurationChange(h);
}

TEST(TrackerSkeleton, SmoothingFactorsOutsideZeroToOneAreRefusedAndCalibrationsCanBeSavedAndLoaded) {
  Playback run(standing(4));
  xn::SkeletonCapability skeleton = run.skeleton();
  EXPECT_EQ(skeleton.SetSmoothing(0), XN_STATUS_OK);
  EXPECT_EQ(skeleton.SetSmoothing(0.9f), XN_STATUS_OK);
  EXPECT_NE(skeleton.SetSmoothing(-0.5f), XN_STATUS_OK);
  EXPECT_NE(skeleton.SetSmoothing(1.5f), XN_STATUS_OK);

  const XnUserID id = findThePerson(run);
  ASSERT_NE(id, 0u);
  const std::string file = ::testing::TempDir() + "tracker_skeleton_calibration.txt";
  EXPECT_NE(skeleton.SaveCalibrationData(id, 0), XN_STATUS_OK);  // nothing to save yet
  EXPECT_FALSE(skeleton.IsCalibrationData(0));
  ASSERT_EQ(skeleton.RequestCalibration(id, FALSE), XN_STATUS_OK);
  for (int i = 0; i < kCalibrationFrames && !skeleton.IsCalibrated(id); ++i) run.step();
  ASSERT_TRUE(skeleton.IsCalibrated(id));
  ASSERT_EQ(skeleton.SaveCalibrationData(id, 0), XN_STATUS_OK);
  ASSERT_EQ(skeleton.SaveCalibrationDataToFile(id, file.c_str()), XN_STATUS_OK);
  EXPECT_TRUE(skeleton.IsCalibrationData(0));
  for (bool fromFile : {false, true}) {
    ASSERT_EQ(skeleton.Reset(id), XN_STATUS_OK);
    ASSERT_FALSE(skeleton.IsCalibrated(id));
    ASSERT_EQ(fromFile ? skeleton.LoadCalibrationDataFromFile(id, file.c_str())
                       : skeleton.LoadCalibrationData(id, 0),
              XN_STATUS_OK);
    EXPECT_TRUE(skeleton.IsCalibrated(id));
    EXPECT_EQ(skeleton.StartTracking(id), XN_STATUS_OK);
  }
  EXPECT_NE(skeleton.LoadCalibrationData(id, 7), XN_STATUS_OK);
  EXPECT_NE(skeleton.LoadCalibrationDataFromFile(id, "/nonexistent"), XN_STATUS_OK);
  // A calibration no person has, and a FIFO (which would block for ever), are refused at once
  // with an error naming the problem.
  std::string text;
  {
    std::ifstream saved(file);
    text.assign(std::istreambuf_iterator<char>(saved), {});
  }
  const size_t arm = text.find("upperArm ");
  ASSERT_NE(arm, std::string::npos);
  std::ofstream(file) << text.substr(0, arm) << "upperArm 3e38" << text.substr(text.find('\n', arm));
  const std::string fifo = ::testing::TempDir() + "tracker_skeleton_calibration_fifo";
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path, message;
  } cases[] = {{file, "upperArm 3e+38 is outside"}, {fifo, "not a regular file"}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(skeleton.LoadCalibrationDataFromFile(id, c.path.c_str()), XN_STATUS_CORRUPT_FILE) << c.path;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  EXPECT_EQ(skeleton.SaveCalibrationDataToFile(id, fifo.c_str()), XN_STATUS_OS_FILE_WRITE_FAILED);
  std::remove(fifo.c_str());
  ASSERT_EQ(skeleton.ClearCalibrationData(0), XN_STATUS_OK);
  EXPECT_FALSE(skeleton.IsCalibrationData(0));
  std::remove(file.c_str());
}

// A person standing 2 m away has the feet below the picture: the legs run out of it, so the feet
// lie beyond the edge with confidence 0, while the trunk and head are seen.
TEST(TrackerSkeleton, FeetBelowThePicturesEdgeHaveConfidenceZero) {
  // 2 m away, the sensor 1 m above the floor: the picture's lower edge passes about 0.83 m below
  // the sensor, above the drawn feet, and 0.05 m above the top of the head.
  Playback run(standing(6, 2000));
  xn::SkeletonCapability skeleton = run.skeleton();
  const XnUserID id = findThePerson(run, 2000);
  ASSERT_NE(id, 0u);
  run.calibrations.trackOnSuccess = true;
  ASSERT_EQ(skeleton.RequestCalibration(id, TRUE), XN_STATUS_OK);
  for (int i = 0; i < kCalibrationFrames && !skeleton.IsTracking(id); ++i) run.step();
  ASSERT_TRUE(skeleton.IsTracking(id));
  for (int i = 0; i < 10; ++i) run.step();
  for (XnSkeletonJoint foot : {XN_SKEL_LEFT_FOOT, XN_SKEL_RIGHT_FOOT}) {
    XnSkeletonJointPosition p;
    ASSERT_EQ(skeleton.GetSkeletonJointPosition(id, foot, p), XN_STATUS_OK);
    EXPECT_EQ(p.fConfidence, 0) << foot;
  }
  for (XnSkeletonJoint seen : {XN_SKEL_HEAD, XN_SKEL_TORSO, XN_SKEL_LEFT_SHOULDER, XN_SKEL_RIGHT_HIP}) {
    XnSkeletonJointPosition p;
    ASSERT_EQ(skeleton.GetSkeletonJointPosition(id, seen, p), XN_STATUS_OK);
    EXPECT_GT(p.fConfidence, 0) << seen;
  }
}

}  // namespace
