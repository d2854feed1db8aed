// The smoothing filter, fed raw frames directly and compared bit for bit.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "joint_history.h"
#include "kinect.h"

namespace {

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

struct Step {
  float raw;        // every coordinate of every joint of the frame
  float published;  // every coordinate afterwards
};

struct SmoothingCase {
  std::string name;
  std::vector<Step> steps;
};

// Each case starts as a freshly loaded library: empty history, published zeros.
class SmoothJoints : public ::testing::TestWithParam<SmoothingCase> {
 protected:
  void SetUp() override { g_jointHistory = JointHistory{}; }

  // Feeds one raw frame and returns what a host would copy afterwards.
  std::vector<SkeletonJoint> Feed(float raw) {
    SkeletonJoint frame[SKELETON_JOINT_COUNT];
    for (auto& j : frame) j = SkeletonJoint{raw, raw, raw, 0.25f};
    tracker_.SmoothJoints(frame);
    std::vector<SkeletonJoint> out(SKELETON_JOINT_COUNT);
    EXPECT_EQ(tracker_.CopySkeletonData(out.data()), 0) << "every raw frame is offered to the host";
    return out;
  }

  CKinect tracker_;
};

TEST_P(SmoothJoints, PublishesTheFilteredValueBitForBit) {
  const SmoothingCase& c = GetParam();
  int frameNumber = 0;
  for (const Step& step : c.steps) {
    ++frameNumber;
    std::vector<SkeletonJoint> out = Feed(step.raw);
    for (int s = 0; s < SKELETON_JOINT_COUNT; ++s) {
      for (float v : {out[s].x, out[s].y, out[s].z})
        ASSERT_EQ(Bits(v), Bits(step.published))
            << "frame " << frameNumber << " joint " << s << ": got " << v << ", want " << step.published;
      // w is 1.0 once a filtered frame exists; the raw frame's w is never copied.
      ASSERT_EQ(out[s].w, frameNumber >= 3 ? 1.0f : 0.0f) << "frame " << frameNumber;
    }
  }
}

// 0.0061799995601177216: the creep threshold, 0.01f * 0.618f rounded to float.
const float kCreepThreshold = 0.0061799995601177216f;

INSTANTIATE_TEST_SUITE_P(
    Cases, SmoothJoints,
    ::testing::Values(
        SmoothingCase{"FirstTwoFramesAreZerosThenTheMedianJumpsIn",
                      {{0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.5f}, {0.5f, 0.5f}}},
        SmoothingCase{"JumpOfMoreThanOneCentimetreIsTakenAtOnce",
                      {{0.50f, 0.0f}, {0.52f, 0.0f}, {0.51f, 0.51f}}},
        SmoothingCase{
            "MiddlingChangeIsTakenHalfWay",
            {{0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.5f}, {0.500f, 0.5f}, {0.508f, 0.5f}, {0.520f, 0.504f}}},
        SmoothingCase{
            "SmallChangeIsIgnored",
            {{0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.5f}, {0.505f, 0.5f}, {0.505f, 0.5f}, {0.505f, 0.5f}}},
        SmoothingCase{"OutlierInTheMiddleSlot", {{0.50f, 0.0f}, {0.90f, 0.0f}, {0.51f, 0.51f}}},
        SmoothingCase{"OutlierInTheFirstSlot", {{0.90f, 0.0f}, {0.50f, 0.0f}, {0.51f, 0.51f}}},
        SmoothingCase{"OutlierInTheLastSlot", {{0.51f, 0.0f}, {0.50f, 0.0f}, {0.90f, 0.51f}}},
        SmoothingCase{"ChangeOfExactlyOneCentimetreIsHalved",
                      {{0.01f, 0.0f}, {0.01f, 0.0f}, {0.01f, 0.005f}}},
        SmoothingCase{"ChangeEqualToTheCreepThresholdIsIgnored",
                      {{kCreepThreshold, 0.0f}, {kCreepThreshold, 0.0f}, {kCreepThreshold, 0.0f}}},
        SmoothingCase{"ChangeOneStepAboveTheCreepThresholdIsHalved",
                      {{0.00618f, 0.0f}, {0.00618f, 0.0f}, {0.00618f, 0.0030900002f}}},
        SmoothingCase{"ConstantInputCreepsOnceThenStays",
                      {{0.4921875f, 0.0f},
                       {0.4921875f, 0.0f},
                       {0.4921875f, 0.4921875f},
                       {0.5f, 0.4921875f},
                       {0.5f, 0.49609375f},
                       {0.5f, 0.49609375f},
                       {0.5f, 0.49609375f}}},
        SmoothingCase{"ConstantInputBelowTheCreepThresholdStays",
                      {{0.495f, 0.0f},
                       {0.495f, 0.0f},
                       {0.495f, 0.495f},
                       {0.5f, 0.495f},
                       {0.5f, 0.495f},
                       {0.5f, 0.495f}}},
        // Falling changes: the same thresholds on the d < 0 side.
        SmoothingCase{"FallingJumpOfMoreThanOneCentimetreIsTakenAtOnce",
                      {{-0.50f, 0.0f}, {-0.52f, 0.0f}, {-0.51f, -0.51f}}},
        SmoothingCase{"FallingJumpFromAPublishedValue",
                      {{0.5f, 0.0f},
                       {0.5f, 0.0f},
                       {0.5f, 0.5f},
                       {0.48f, 0.5f},
                       {0.48f, 0.4800000488758087f},
                       {0.48f, 0.4800000488758087f}}},
        SmoothingCase{"FallingMiddlingChangeIsTakenHalfWay",
                      {{0.5f, 0.0f},
                       {0.5f, 0.0f},
                       {0.5f, 0.5f},
                       {0.500f, 0.5f},
                       {0.492f, 0.5f},
                       {0.480f, 0.4959999918937683f}}},
        SmoothingCase{
            "FallingSmallChangeIsIgnored",
            {{0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.5f}, {0.495f, 0.5f}, {0.495f, 0.5f}, {0.495f, 0.5f}}},
        SmoothingCase{"FallingChangeOfExactlyOneCentimetreIsHalved",
                      {{-0.01f, 0.0f}, {-0.01f, 0.0f}, {-0.01f, -0.004999999888241291f}}},
        SmoothingCase{"FallingChangeEqualToTheCreepThresholdIsIgnored",
                      {{-kCreepThreshold, 0.0f}, {-kCreepThreshold, 0.0f}, {-kCreepThreshold, 0.0f}}},
        SmoothingCase{"FallingChangeOneStepBeyondTheCreepThresholdIsHalved",
                      {{-0.00618f, 0.0f}, {-0.00618f, 0.0f}, {-0.00618f, -0.003090000245720148f}}},
        // After the fourth frame the slots hold (frame 4, frame 2, frame 3); the sum is taken in slot
        // order, which rounds differently from the order the frames came in (0.910000205). The
        // first median, of (0, 0.91, 0.77), is itself off the middle value by the sum's rounding.
        SmoothingCase{
            "SumIsTakenInSlotOrder",
            {{0.0f, 0.0f}, {0.91f, 0.0f}, {0.77f, 0.77000004053115845f}, {1.1f, 0.9099999666213989f}}}),
    [](const ::testing::TestParamInfo<SmoothingCase>& info) { return info.param.name; });

TEST(SmoothJointsHistory, CoordinatesAndJointsAreFilteredSeparately) {
  g_jointHistory = JointHistory{};
  CKinect tracker;
  SkeletonJoint frame[SKELETON_JOINT_COUNT];
  for (int n = 0; n < 3; ++n) {
    for (int s = 0; s < SKELETON_JOINT_COUNT; ++s)
      frame[s] = SkeletonJoint{s / 64.0f, -s / 32.0f, 1.0f + s / 16.0f, 7.0f};  // sums stay exact
    tracker.SmoothJoints(frame);
  }
  SkeletonJoint out[SKELETON_JOINT_COUNT];
  ASSERT_EQ(tracker.CopySkeletonData(out), 0);
  for (int s = 1; s < SKELETON_JOINT_COUNT; ++s) {
    EXPECT_EQ(Bits(out[s].x), Bits(frame[s].x)) << s;
    EXPECT_EQ(Bits(out[s].y), Bits(frame[s].y)) << s;
    EXPECT_EQ(Bits(out[s].z), Bits(frame[s].z)) << s;
    EXPECT_EQ(out[s].w, 1.0f);
  }
}

}  // namespace
