// The whole chain with open parts only: posewire's worker, unchanged, through libposewire's four
// functions, on the open tracker's users and skeletons in the simulated sensor's drawn depth
// (depth-only mode, noise on, played in real time). Of two people it follows the one nearer to
// 2.25 m in front of the sensor.
#include "simsensor/src/body_model.h"  // the drawing's body model
#include "scene.h"

#include <posewire.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

constexpr float kFloorY = -1000;                                           // mm below the sensor
constexpr double kNearX = 300, kNearZ = 2250, kFarX = -700, kFarZ = 3600;  // mm
constexpr auto kPatience = std::chrono::seconds(30);  // for the first tracked frame, under sanitizers
constexpr int kSlotTorso = 1;

simsensor::Scene twoPeople() {
  simsensor::Scene scene;
  scene.rate = 30;
  scene.loop = true;
  scene.depthOnly = true;  // only the open tracker offers users
  scene.floorY = kFloorY;
  scene.wallZ = 4500;
  simsensor::SceneFrame frame;
  for (auto [id, x, z] : {std::tuple{1u, kNearX, kNearZ}, std::tuple{2u, kFarX, kFarZ}}) {
    simsensor::BodyPose pose;
    pose.x = x;
    pose.z = z;
    frame.users.push_back({id, simsensor::bodyJoints(simsensor::BodyBuild{}, pose, kFloorY)});
  }
  scene.frames.assign(30, frame);
  return scene;
}

TEST(Chain, PosewiresWorkerFollowsTheNearestPersonThroughTheOpenTracker) {
  const std::string path = ::testing::TempDir() + "tracker_chain.scene";
  std::ofstream(path) << simsensor::formatScene(twoPeople());
  setenv("SIMSENSOR_SCENE", path.c_str(), 1);
  setenv("OPEN_NI_INSTALL_PATH", TRACKER_SIM_ROOT, 1);
  unsetenv("OPENTRACKER_ON_ALL_DEPTH");

  ASSERT_EQ(pwKinectInit(), 1);
  SkeletonJoint joints[SKELETON_JOINT_COUNT];
  int frames = 0, tracked = 0;
  const auto start = std::chrono::steady_clock::now();
  while (tracked < 10 && std::chrono::steady_clock::now() - start < kPatience) {
    if (pwKinectCopySkeletonData(joints) == 0) {
      ++frames;
      if (joints[kSlotTorso].w == 1.0f) ++tracked;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(pwKinectUnInit(), 0);
  std::remove(path.c_str());
  std::printf("%d frames, %d tracked, after %.1f s\n", frames, tracked,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  ASSERT_GE(tracked, 10);
  for (const SkeletonJoint& j : joints) EXPECT_EQ(j.w, 1.0f);
  // The nearer person, in metres, mirrored: the torso lies within their body.
  const SkeletonJoint& torso = joints[kSlotTorso];
  EXPECT_NEAR(torso.x, -kNearX / 1000, 0.25);
  EXPECT_NEAR(torso.z, kNearZ / 1000, 0.3);
  EXPECT_GT(torso.y, -0.5);
  EXPECT_LT(torso.y, 0.6);
}

}  // namespace
