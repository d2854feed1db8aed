// Drives the tracker through the real OpenNI framework and the simulated sensor, with scenes that
// the tests write themselves (lockstep: every update takes in exactly the next frame).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kinect.h"
#include "test_support/scene_builder.h"

namespace pipeline {

// Bodies and scene text (lockstep unless a scene says otherwise) from the test kit.
using test_support::Body;
using test_support::Point;
using test_support::SceneBuilder;
using test_support::StandingBody;

using Frame = std::array<SkeletonJoint, SKELETON_JOINT_COUNT>;

// A tracker of its own (fresh filter history) fed by the given scene.
class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void UseScene(const std::string& text);
  void UseEmptyRegistry();

  // Polls every millisecond until a received frame satisfies `match` (true) or the time is up.
  bool WaitForFrame(const std::function<bool(const Frame&)>& match, int timeoutMs = 10000);
  // Copies once; true when a frame was waiting.
  bool Copy(Frame& out);

  std::unique_ptr<CKinect> tracker_;
  std::string scenePath_;
};

// What the library must publish for a constant input once the filter has settled from zeros:
// per coordinate the trimmed median of three equal values.
float SettledValue(float metres);

// x mirrored and in metres, as the frame carries it, for a joint position in mm.
SkeletonJoint Metric(const Point& p);

// The expected settled frame for a body (slot order from the joint names, written out here).
Frame SettledFrame(const Body& body);

// Slot -> OpenNI joint number.
extern const int kSlotJoint[SKELETON_JOINT_COUNT];

bool SameBits(const SkeletonJoint& a, const SkeletonJoint& b);
bool SameBits(const Frame& a, const Frame& b);
// Every coordinate within 0.1 mm.
bool Near(const Frame& a, const Frame& b);
std::string Describe(const Frame& f);

}  // namespace pipeline
