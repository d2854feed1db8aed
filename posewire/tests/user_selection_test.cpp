// Which user a frame belongs to and how their joints become a frame, through OpenNI and the
// simulated sensor. Each scene ends in a frame that repeats, so the published skeleton settles.

#include <thread>

#include "pipeline_fixture.h"

namespace pipeline {
namespace {

using SelectionTest = PipelineTest;

// Runs the scene and waits for the settled frame of `expected`; fails with what arrived otherwise.
void ExpectSettlesOn(PipelineTest& t, CKinect& tracker, const Frame& expected) {
  (void)t;
  ASSERT_EQ(tracker.Init(), 1);
  Frame last{};
  bool seen = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  Frame frame;
  while (std::chrono::steady_clock::now() < deadline && !seen) {
    if (tracker.CopySkeletonData(frame.data()) == 0) {
      last = frame;
      seen = SameBits(frame, expected);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(seen) << "want" << Describe(expected) << "\nlast received" << Describe(last);
}

TEST_F(SelectionTest, NearerWaistInTheFloorPlaneWinsWhateverTheHeight) {
  // The short user stands 0.2 m off the reference point, the tall one 0.1 m: a distance that also
  // counted the waist's height (1.2 m against 0.5 m) would pick the short one.
  const Body shortFar = StandingBody(0.0f, 2450.0f, 0.5f);
  const Body tallNear = StandingBody(100.0f, 2250.0f, 1.2f);
  UseScene(SceneBuilder().Frame().User(1, shortFar).User(2, tallNear).Repeat(40).Text());
  ExpectSettlesOn(*this, *tracker_, SettledFrame(tallNear));
}

TEST_F(SelectionTest, EqualDistancesGoToTheEarlierUserInTheList) {
  const Body left = StandingBody(300.0f, 2250.0f);
  const Body right = StandingBody(300.0f, 2250.0f, 0.8f);  // same waist x and z, other joints
  UseScene(SceneBuilder().Frame().User(7, left).User(3, right).Repeat(40).Text());
  ExpectSettlesOn(*this, *tracker_, SettledFrame(left));
}

TEST_F(SelectionTest, UserJustOverOneMetreAwayLosesToTheNearerOne) {
  // d = 1.0000002 m^2 against d = 0.15250006 m^2.
  const Body far = StandingBody(0.0f, 3250.0f);
  const Body near = StandingBody(300.0f, 2500.0f);
  UseScene(SceneBuilder().Frame().User(1, far).User(2, near).Repeat(40).Text());
  ExpectSettlesOn(*this, *tracker_, SettledFrame(near));
}

TEST_F(SelectionTest, JointArrivesMirroredInMetresInItsSlot) {
  Body body = StandingBody(0.0f, 2250.0f);
  body[XN_SKEL_LEFT_ELBOW - 1] = Point{500.0f, 1200.0f, 2000.0f};
  UseScene(SceneBuilder().Frame().User(1, body).Repeat(40).Text());
  Frame expected = SettledFrame(body);
  EXPECT_TRUE(SameBits(expected[9], SkeletonJoint{-0.5f, 1.2f, 2.0f, 1.0f})) << Describe(expected);
  ExpectSettlesOn(*this, *tracker_, expected);  // every slot of the joint map, each value distinct
}

TEST_F(SelectionTest, JointsTheTrackerDoesNotDeliverTakeTheJointReadBeforeThem) {
  // Head (1), waist (4) and right foot (24) are not delivered. User 1's reads leave its joint 23 in
  // the record; user 2's head read finds it there, its waist gets its own torso.
  const Body first = StandingBody(600.0f, 2250.0f);
  const Body second = StandingBody(0.0f, 2300.0f, 0.9f);
  std::string joints = "joints";
  for (int j = 2; j <= 23; ++j)
    if (j != 4) joints += " " + std::to_string(j);
  UseScene(SceneBuilder().Header(joints).Frame().User(1, first).User(2, second).Repeat(40).Text());

  Body seen = second;
  seen[XN_SKEL_HEAD - 1] = first[XN_SKEL_RIGHT_ANKLE - 1];
  seen[XN_SKEL_WAIST - 1] = second[XN_SKEL_TORSO - 1];
  seen[XN_SKEL_RIGHT_FOOT - 1] = second[XN_SKEL_RIGHT_ANKLE - 1];
  ExpectSettlesOn(*this, *tracker_, SettledFrame(seen));
}

// Waits until the tracked user's frame has settled, then stops copying while the scene moves on to
// its last (repeating) frame; returns whether a frame is still waiting afterwards.
bool FrameWaitingAfterTheSceneEnds(PipelineTest& t, CKinect& tracker, const Body& body) {
  const Frame settled = SettledFrame(body);
  EXPECT_EQ(tracker.Init(), 1);
  bool seen = false;
  Frame frame;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    seen = tracker.CopySkeletonData(frame.data()) == 0 && SameBits(frame, settled);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(seen);
  (void)t;
  std::this_thread::sleep_for(
      std::chrono::milliseconds(3000));  // the scene has long ended, even on a slow machine
  bool waiting = tracker.CopySkeletonData(frame.data()) == 0;
  if (waiting) {
    EXPECT_TRUE(SameBits(frame, settled)) << Describe(frame);
    EXPECT_NE(tracker.CopySkeletonData(frame.data()), 0);
  }
  return waiting;
}

TEST_F(SelectionTest, FrameWithoutUsersLeavesTheWaitingFrameAvailable) {
  const Body body = StandingBody(0.0f, 2250.0f);
  UseScene(SceneBuilder().Frame().User(1, body).Repeat(20).Frame().Text());
  EXPECT_TRUE(FrameWaitingAfterTheSceneEnds(*this, *tracker_, body));
}

TEST_F(SelectionTest, UsersWithoutATrackedOneWithdrawTheWaitingFrame) {
  const Body body = StandingBody(0.0f, 2250.0f);
  // User 1 leaves; user 2 never completes a calibration.
  UseScene(SceneBuilder()
               .Header("calibration 2 fail")
               .Frame()
               .User(1, body)
               .Repeat(20)
               .Frame()
               .User(2, body)
               .Text());
  EXPECT_FALSE(FrameWaitingAfterTheSceneEnds(*this, *tracker_, body));
}

TEST_F(SelectionTest, UserAtASquaredDistanceOfAMillionIsNeverChosen) {
  const Body body = StandingBody(0.0f, 2250.0f);
  const Body faraway = StandingBody(999999.9375f, 2250.0f);  // dx rounds to 1000 m: d is exactly 1e6
  UseScene(SceneBuilder().Frame().User(1, body).Repeat(20).Frame().User(2, faraway).Text());
  EXPECT_FALSE(FrameWaitingAfterTheSceneEnds(*this, *tracker_, body));
}

TEST_F(SelectionTest, UserOneStepInsideASquaredDistanceOfAMillionIsChosen) {
  const Body faraway = StandingBody(999999.875f, 2250.0f);  // d = 999999.875, the float below 1e6
  UseScene(SceneBuilder().Frame().User(1, faraway).Repeat(40).Text());
  ExpectSettlesOn(*this, *tracker_, SettledFrame(faraway));
}

}  // namespace
}  // namespace pipeline
