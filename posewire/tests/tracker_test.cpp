// The tracker's copy contract and start/stop, without a sensor (an empty OpenNI registry).

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "joint_history.h"
#include "kinect.h"

namespace {

using Clock = std::chrono::steady_clock;

SkeletonJoint Marker() { return SkeletonJoint{-7.0f, -7.0f, -7.0f, -7.0f}; }

bool IsMarker(const SkeletonJoint* frame) {
  const SkeletonJoint marker = Marker();
  for (int s = 0; s < SKELETON_JOINT_COUNT; ++s)
    if (std::memcmp(&frame[s], &marker, sizeof(SkeletonJoint)) != 0) return false;
  return true;
}

void FeedFrame(CKinect& tracker, float value) {
  SkeletonJoint frame[SKELETON_JOINT_COUNT];
  for (auto& j : frame) j = SkeletonJoint{value, value, value, 1.0f};
  tracker.SmoothJoints(frame);
}

TEST(Tracker, HandsOutEachFrameOnceAndLeavesTheBufferAloneOtherwise) {
  g_jointHistory = JointHistory{};
  CKinect tracker;
  SkeletonJoint out[SKELETON_JOINT_COUNT];
  for (auto& j : out) j = Marker();
  EXPECT_EQ(tracker.CopySkeletonData(out), 1);
  EXPECT_TRUE(IsMarker(out));

  FeedFrame(tracker, 0.5f);
  EXPECT_EQ(tracker.CopySkeletonData(out), 0);
  EXPECT_FALSE(IsMarker(out));
  for (auto& j : out) j = Marker();
  EXPECT_EQ(tracker.CopySkeletonData(out), 1);
  EXPECT_TRUE(IsMarker(out));
}

TEST(Tracker, FrameWaitingAcrossAStopIsStillDelivered) {
  g_jointHistory = JointHistory{};
  CKinect tracker;
  for (int n = 0; n < 3; ++n) FeedFrame(tracker, 0.25f);
  EXPECT_EQ(tracker.Init(), 1);
  EXPECT_EQ(tracker.UnInit(), 0);
  SkeletonJoint out[SKELETON_JOINT_COUNT];
  ASSERT_EQ(tracker.CopySkeletonData(out), 0);
  EXPECT_EQ(out[7].x, 0.25f);
  EXPECT_EQ(out[7].w, 1.0f);
  EXPECT_EQ(tracker.CopySkeletonData(out), 1);
}

TEST(Tracker, StopWithoutStartOrTwiceDoesNothing) {
  CKinect tracker;
  EXPECT_EQ(tracker.UnInit(), 0);
  EXPECT_EQ(tracker.UnInit(), 0);
  EXPECT_EQ(tracker.Init(), 1);
  EXPECT_EQ(tracker.Init(), 1);  // a second start while running starts nothing more
  EXPECT_EQ(tracker.UnInit(), 0);
  EXPECT_EQ(tracker.UnInit(), 0);
}

TEST(Tracker, StopRightAfterStartAndManyCyclesStayWithinTheLimit) {
  CKinect tracker;
  SkeletonJoint out[SKELETON_JOINT_COUNT];
  for (int cycle = 0; cycle < 200; ++cycle) {
    ASSERT_EQ(tracker.Init(), 1);
    auto start = Clock::now();
    ASSERT_EQ(tracker.UnInit(), 0);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    ASSERT_LT(ms, 2500) << "cycle " << cycle;  // the worker must end on its own, not by the 3000 ms limit
    ASSERT_EQ(tracker.CopySkeletonData(out), 1) << "no sensor, no frame";
  }
}

TEST(Tracker, WorkerThatFirstRunsAfterItsStopWasGivenUpStillEnds) {
  // On a loaded machine a stop can give up (3000 ms) before the worker has run at all; the stop
  // then clears the tracker's handles. The worker must end on the stop event it was started with.
  CKinect tracker;  // Stopped: its handles are null, as after such a stop
  HANDLE stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(stopEvent, nullptr);
  ASSERT_TRUE(SetEvent(stopEvent));
  HANDLE worker =
      CreateThread(nullptr, 0, TrackingThreadProc, new TrackingRun{&tracker, stopEvent, nullptr}, 0, nullptr);
  ASSERT_NE(worker, nullptr);
  EXPECT_EQ(WaitForSingleObject(worker, 2500), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(worker);
  CloseHandle(stopEvent);
}

}  // namespace

namespace {

// How many more handles the kernel layer can hand out; fills `hoard` with them.
size_t FillHandleTable(std::vector<HANDLE>& hoard) {
  for (;;) {
    HANDLE h = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (h == nullptr) return hoard.size();
    hoard.push_back(h);
  }
}

void Drain(std::vector<HANDLE>& hoard) {
  for (HANDLE h : hoard) CloseHandle(h);
  hoard.clear();
}

TEST(Tracker, StartThatCannotCreateItsEventOrThreadStaysStoppedAndLeaksNoHandle) {
  std::vector<HANDLE> hoard;
  const size_t capacity = FillHandleTable(hoard);
  CKinect tracker;
  EXPECT_EQ(tracker.Init(), 1);
  EXPECT_EQ(tracker.UnInit(), 0);  // nothing to stop
  Drain(hoard);

  // Room for the event only: the thread cannot be created.
  FillHandleTable(hoard);
  CloseHandle(hoard.back());
  hoard.pop_back();
  EXPECT_EQ(tracker.Init(), 1);
  EXPECT_EQ(tracker.UnInit(), 0);
  Drain(hoard);

  // With room again a start works as usual, and every handle came back.
  EXPECT_EQ(tracker.Init(), 1);
  EXPECT_EQ(tracker.UnInit(), 0);
  EXPECT_EQ(FillHandleTable(hoard), capacity);
  Drain(hoard);
}

}  // namespace
