// The worker's run through OpenNI and the simulated sensor: calibration, stopping, no tracker at all,
// and a second run after a stop.

#include <time.h>

#include <thread>

#include "pipeline_fixture.h"

namespace pipeline {
namespace {

using Clock = std::chrono::steady_clock;
using WorkerTest = PipelineTest;

long MsSince(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Scene frames n0..n1-1 with user 1 standing at x (mm).
void AddFrames(SceneBuilder& scene, int count, float x) {
  scene.Frame().User(1, StandingBody(x, 2250.0f)).Repeat(count - 1);
}

TEST_F(WorkerTest, UserIsTrackedAfterItsThirdCalibrationRequest) {
  // Calibrations complete 10 frames after each request: failing twice puts tracking at frame 30
  // (a first success would give frame 10, a third failure frame 40). The body stands at A until
  // frame 24, at B until 37 and at C from then on, so only tracking from frame 30 publishes B but
  // never A.
  SceneBuilder scene;
  scene.Header("calibration-frames 10").Header("calibration 1 fail fail ok");
  AddFrames(scene, 25, 100.0f);
  AddFrames(scene, 13, 400.0f);
  AddFrames(scene, 30, 700.0f);
  UseScene(scene.Text());
  const Frame a = SettledFrame(StandingBody(100.0f, 2250.0f));
  const Frame b = SettledFrame(StandingBody(400.0f, 2250.0f));
  const Frame c = SettledFrame(StandingBody(700.0f, 2250.0f));

  ASSERT_EQ(tracker_->Init(), 1);
  bool sawA = false, sawB = false;
  // After a move the filter settles within rounding of the new position, not on its bits.
  EXPECT_TRUE(WaitForFrame([&](const Frame& f) {
    sawA = sawA || Near(f, a);
    sawB = sawB || Near(f, b);
    return Near(f, c);
  }));
  EXPECT_FALSE(sawA);
  EXPECT_TRUE(sawB);
}

TEST_F(WorkerTest, UserWhoseCalibrationAlwaysFailsIsNeverTracked) {
  SceneBuilder scene;
  scene.Header("calibration 1 fail");
  AddFrames(scene, 5, 0.0f);
  UseScene(scene.Text());
  ASSERT_EQ(tracker_->Init(), 1);
  EXPECT_FALSE(WaitForFrame([](const Frame&) { return true; }, 1000));
}

// The simulated tracker calibrates a user who needs a pose only once the pose handler has stopped
// pose detection for it, and delivers only the joints of the profile chosen: the settled frame, all
// 20 joints to the bit, needs the handler registered and profile ALL selected.
TEST_F(WorkerTest, UserIsTrackedAlsoWhenTheTrackerWantsAPose) {
  SceneBuilder scene;
  scene.Header("pose-needed on");
  AddFrames(scene, 20, 0.0f);
  UseScene(scene.Text());
  const Frame settled = SettledFrame(StandingBody(0.0f, 2250.0f));
  ASSERT_EQ(tracker_->Init(), 1);
  EXPECT_TRUE(WaitForFrame([&](const Frame& f) { return SameBits(f, settled); }));
}

TEST_F(WorkerTest, StopDuringSetUpEndsTheRunBeforeTheFirstUpdate) {
  // Taking in the first frame would block for 5 s; a stop requested at once must not get there.
  SceneBuilder scene;
  AddFrames(scene, 1, 0.0f);
  scene.FrameLine("stall 5000");
  UseScene(scene.Text());
  ASSERT_EQ(tracker_->Init(), 1);
  const auto start = Clock::now();
  EXPECT_EQ(tracker_->UnInit(), 0);
  EXPECT_LT(MsSince(start), 2500);
}

TEST_F(WorkerTest, StopDuringAStalledUpdateGivesUpAfterTheLimitAndTheWorkerEndsLater) {
  SceneBuilder scene;
  AddFrames(scene, 20, 0.0f);
  scene.Frame().User(1, StandingBody(0.0f, 2250.0f)).FrameLine("stall 5000");
  AddFrames(scene, 5, 0.0f);
  UseScene(scene.Text());
  const Frame settled = SettledFrame(StandingBody(0.0f, 2250.0f));

  ASSERT_EQ(tracker_->Init(), 1);
  ASSERT_TRUE(WaitForFrame([&](const Frame& f) { return SameBits(f, settled); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // well inside the stall now

  auto start = Clock::now();
  EXPECT_EQ(tracker_->UnInit(), 0);
  const long stopMs = MsSince(start);
  EXPECT_GE(stopMs, 2900);
  EXPECT_LT(stopMs, 4500);

  // Stopped: copies answer at once, another stop is a no-op, and a start while the abandoned
  // worker still runs starts nothing.
  Frame frame;
  start = Clock::now();
  for (int i = 0; i < 100; ++i) tracker_->CopySkeletonData(frame.data());
  EXPECT_LT(MsSince(start), 500);
  EXPECT_EQ(tracker_->UnInit(), 0);
  EXPECT_EQ(tracker_->Init(), 1);
  EXPECT_EQ(tracker_->UnInit(), 0);

  // The stall ends about 1 s later; the worker then sees the stop and ends on its own, and the
  // next start runs a fresh worker.
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  SceneBuilder next;
  AddFrames(next, 10, 300.0f);
  UseScene(next.Text());
  const Frame moved = SettledFrame(StandingBody(300.0f, 2250.0f));
  ASSERT_EQ(tracker_->Init(), 1);
  EXPECT_TRUE(WaitForFrame([&](const Frame& f) { return Near(f, moved); }));
  start = Clock::now();
  EXPECT_EQ(tracker_->UnInit(), 0);
  EXPECT_LT(MsSince(start), 2500);
}

double ProcessCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

TEST_F(WorkerTest, WithoutAUserTrackerTheWorkerIdlesAndStops) {
  UseEmptyRegistry();
  ASSERT_EQ(tracker_->Init(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double cpuBefore = ProcessCpuSeconds();
  Frame frame;
  for (int i = 0; i < 10; ++i) {
    EXPECT_NE(tracker_->CopySkeletonData(frame.data()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // A busy loop would burn a whole second of a core here.
  EXPECT_LT(ProcessCpuSeconds() - cpuBefore, 0.5);
  const auto start = Clock::now();
  EXPECT_EQ(tracker_->UnInit(), 0);
  EXPECT_LT(MsSince(start), 1000);
}

TEST_F(WorkerTest, SecondRunTracksAgainAndFiltersWithTheFirstRunsFrames) {
  SceneBuilder first;
  AddFrames(first, 30, 0.0f);
  UseScene(first.Text());
  const Frame settled = SettledFrame(StandingBody(0.0f, 2250.0f));
  ASSERT_EQ(tracker_->Init(), 1);
  ASSERT_TRUE(WaitForFrame([&](const Frame& f) { return SameBits(f, settled); }));
  ASSERT_EQ(tracker_->UnInit(), 0);
  Frame frame;
  tracker_->CopySkeletonData(frame.data());

  // The second run's user is tracked for exactly one frame. Filtered alone it would publish zeros;
  // with the first run's two latest frames still in the history, the median keeps the first run's
  // skeleton.
  SceneBuilder second;
  second.Frame().User(1, StandingBody(900.0f, 2250.0f)).Repeat(1).Frame().Repeat(20);
  UseScene(second.Text());
  ASSERT_EQ(tracker_->Init(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  ASSERT_TRUE(Copy(frame));
  EXPECT_TRUE(SameBits(frame, settled)) << Describe(frame);
  EXPECT_FALSE(Copy(frame)) << "one frame with a tracked user, one frame out";
  EXPECT_EQ(tracker_->UnInit(), 0);
}

TEST_F(WorkerTest, RunWhoseGeneratorCannotBeCreatedKeepsRunningOnThePreviousNode) {
  SceneBuilder scene;
  AddFrames(scene, 10, 0.0f);
  UseScene(scene.Text());
  ASSERT_EQ(tracker_->Init(), 1);
  ASSERT_TRUE(WaitForFrame([](const Frame&) { return true; }));
  ASSERT_EQ(tracker_->UnInit(), 0);

  UseEmptyRegistry();
  ASSERT_EQ(tracker_->Init(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto start = Clock::now();
  EXPECT_EQ(tracker_->UnInit(), 0);
  EXPECT_LT(MsSince(start), 2500);
}

}  // namespace
}  // namespace pipeline
