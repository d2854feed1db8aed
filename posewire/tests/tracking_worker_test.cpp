// The worker's run through OpenNI and the simulated sensor: calibration, stopping, no tracker at all,
// and a second run after a stop.

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <thread>

#include "pipeline_fixture.h"
#include "tracker_holder.h"

namespace pipeline {
namespace {

// The node the tracker keeps after a run. The field is rightly private; an explicit template
// instantiation may name a private member, which gives the test a way to it.
template <xn::UserGenerator CKinect::*Member>
struct KeptNode {
  friend xn::UserGenerator& KeptUserGenerator(CKinect& tracker) { return tracker.*Member; }
};
xn::UserGenerator& KeptUserGenerator(CKinect& tracker);
template struct KeptNode<&CKinect::m_userGenerator>;

// Whether this process has the file open.
bool FileIsOpen(const std::string& path) {
  bool open = false;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(dir)) {
      char target[4096];
      const std::string link = std::string("/proc/self/fd/") + e->d_name;
      const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) open = true;
    }
    closedir(dir);
  }
  return open;
}

using Clock = std::chrono::steady_clock;
using WorkerTest = PipelineTest;

long MsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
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
  // The sensor's nodes hold their frame log open for as long as they exist.
  char logPath[] = "/tmp/posewire-frame-log-XXXXXX";
  const int logFd = mkstemp(logPath);
  ASSERT_GE(logFd, 0);
  close(logFd);
  setenv("SIMSENSOR_FRAME_LOG", logPath, 1);
  ASSERT_EQ(tracker_->Init(), 1);
  const auto start = Clock::now();
  EXPECT_EQ(tracker_->UnInit(), 0);
  EXPECT_LT(MsSince(start), 2500);
  unsetenv("SIMSENSOR_FRAME_LOG");

  // Generation was still started and stopped: the kept node's sensor counts one start, and
  // nothing generates any more.
  {
    xn::UserGenerator& kept = KeptUserGenerator(*tracker_);
    ASSERT_TRUE(kept.IsValid());
    EXPECT_FALSE(kept.IsGenerating());
    xn::Context context;
    kept.GetContext(context);
    xn::DepthGenerator depth;
    ASSERT_EQ(context.FindExistingNode(XN_NODE_TYPE_DEPTH, depth), XN_STATUS_OK);
    EXPECT_FALSE(depth.IsGenerating());
    XnUInt64 starts = 0;
    EXPECT_EQ(depth.GetIntProperty("simsensor.GenerationStarts", starts), XN_STATUS_OK);
    EXPECT_EQ(starts, 1u);
  }

  // And the run let go of everything it made: once the tracker lets go of its node, the sensor's
  // nodes are gone.
  EXPECT_TRUE(FileIsOpen(logPath));
  tracker_.reset();
  EXPECT_FALSE(FileIsOpen(logPath)) << "a reference to the run's nodes was kept";
  std::remove(logPath);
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

int ThreadCount() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') ++n;
    closedir(dir);
  }
  return n;
}

TEST_F(WorkerTest, LibraryUnloadedWhileItsWorkerCannotBeStoppedLeavesItTheTracker) {
  // As at process exit with a stalled sensor: the stop at unload gives up, and the worker goes on
  // (it takes in the stalled frame, processes it into the tracker and only then sees the stop).
  // Whatever it uses must still be there.
  SceneBuilder scene;
  AddFrames(scene, 20, 0.0f);
  scene.Frame().User(1, StandingBody(0.0f, 2250.0f)).FrameLine("stall 5000");
  AddFrames(scene, 5, 0.0f);
  UseScene(scene.Text());
  const Frame settled = SettledFrame(StandingBody(0.0f, 2250.0f));
  const int threadsBefore = ThreadCount();

  alignas(CKinect) static unsigned char storage[sizeof(CKinect)];
  auto holder = std::make_unique<TrackerHolder>(storage);
  CKinect& tracker = **holder;
  ASSERT_EQ(tracker.Init(), 1);
  Frame frame;
  bool settledSeen = false;
  for (auto deadline = Clock::now() + std::chrono::seconds(10); !settledSeen && Clock::now() < deadline;) {
    settledSeen = tracker.CopySkeletonData(frame.data()) == 0 && SameBits(frame, settled);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(settledSeen);
  // In the stall once no frame has come for 300 ms (in lockstep they come without a pause before).
  for (auto quietSince = Clock::now(), deadline = quietSince + std::chrono::seconds(10);
       MsSince(quietSince) < 300 && Clock::now() < deadline;) {
    if (tracker.CopySkeletonData(frame.data()) == 0) quietSince = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto start = Clock::now();
  holder.reset();
  EXPECT_GE(MsSince(start), 2900) << "the stop gives up at its limit";

  // The stall ends about 1.5 s later; the worker then processes its frame and ends on its own.
  const auto deadline = Clock::now() + std::chrono::seconds(8);
  while (ThreadCount() > threadsBefore && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ThreadCount(), threadsBefore) << "the abandoned worker ended";
  // The tracker lives on, and a later call reclaims what the ended worker left (and joins it).
  EXPECT_EQ(tracker.UnInit(), 0);
}

TEST_F(WorkerTest, ChildForkedWhileTrackingIsStoppedTracksOnItsOwn) {
  // What a forking host must do: fork while tracking is stopped. The child then starts, receives
  // frames and stops as a fresh process would.
  SceneBuilder scene;
  AddFrames(scene, 20, 0.0f);
  UseScene(scene.Text());
  const Frame settled = SettledFrame(StandingBody(0.0f, 2250.0f));
  ASSERT_EQ(tracker_->Init(), 1);
  ASSERT_TRUE(WaitForFrame([&](const Frame& f) { return SameBits(f, settled); }));
  ASSERT_EQ(tracker_->UnInit(), 0);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // No gtest assertions here: the exit code reports.
    int failures = 0;
    failures += tracker_->Init() == 1 ? 0 : 1;
    failures += WaitForFrame([&](const Frame& f) { return SameBits(f, settled); }) ? 0 : 2;
    const auto start = Clock::now();
    failures += tracker_->UnInit() == 0 && MsSince(start) < 2500 ? 0 : 4;
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: start failed, 2: no frame, 4: slow or failed stop";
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

// The trimmed median of three values summed in the given order.
float MedianInOrder(float a, float b, float c) {
  float sum = static_cast<float>(static_cast<double>(0.0f) + a);
  sum = static_cast<float>(static_cast<double>(sum) + b);
  sum = static_cast<float>(static_cast<double>(sum) + c);
  const float max = std::max({a, b, c}), min = std::min({a, b, c});
  return static_cast<float>(static_cast<double>(sum) - (static_cast<double>(max) + min));
}

TEST_F(WorkerTest, SecondRunTracksAgainAndFiltersWithTheFirstRunsFrames) {
  const Body before = StandingBody(0.0f, 2250.0f);
  SceneBuilder first;
  first.Frame().User(1, before).Repeat(29);
  UseScene(first.Text());
  const Frame settled = SettledFrame(before);
  ASSERT_EQ(tracker_->Init(), 1);
  ASSERT_TRUE(WaitForFrame([&](const Frame& f) { return SameBits(f, settled); }));
  ASSERT_EQ(tracker_->UnInit(), 0);
  Frame frame;
  tracker_->CopySkeletonData(frame.data());

  // The second run's user is present for three frames and tracked for the last two (calibration
  // completes one frame after the user appears), 0.9 m to the side. Filtered alone they
  // would leave the first run's skeleton in place (fewer than three frames); with the first run's
  // latest frame still in the history, the second one's median has x from the new position.
  const Body after = StandingBody(900.0f, 2250.0f);
  SceneBuilder second;
  second.Frame().User(1, after).Repeat(2).Frame().Repeat(20);
  UseScene(second.Text());
  ASSERT_EQ(tracker_->Init(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  ASSERT_TRUE(Copy(frame));
  EXPECT_FALSE(Copy(frame)) << "two frames with a tracked user, the latest one out";

  // x: median of one old and two new values, in whichever slot the old one sits (the sum's rounding
  // depends on it); y and z are the same in both bodies and stay.
  bool matched = false;
  for (int oldSlot = 0; oldSlot < 3; ++oldSlot) {
    Frame expected = settled;
    for (int s = 0; s < SKELETON_JOINT_COUNT; ++s) {
      const float o = Metric(before[kSlotJoint[s] - 1]).x, n = Metric(after[kSlotJoint[s] - 1]).x;
      expected[s].x = oldSlot == 0   ? MedianInOrder(o, n, n)
                      : oldSlot == 1 ? MedianInOrder(n, o, n)
                                     : MedianInOrder(n, n, o);
    }
    matched = matched || SameBits(frame, expected);
  }
  EXPECT_TRUE(matched) << Describe(frame);
  EXPECT_EQ(tracker_->UnInit(), 0);
}

TEST_F(WorkerTest, RunWhoseGeneratorCannotBeCreatedPublishesNothing) {
  SceneBuilder scene;
  AddFrames(scene, 10, 0.0f);
  UseScene(scene.Text());
  ASSERT_EQ(tracker_->Init(), 1);
  ASSERT_TRUE(WaitForFrame([](const Frame&) { return true; }));
  ASSERT_EQ(tracker_->UnInit(), 0);
  Frame frame;
  while (Copy(frame)) {
  }

  // No user tracker now: the first run's node is still kept, but this run has none of its own, so
  // no frame may come (the old node, no longer generating, would hand out its last frame again).
  UseEmptyRegistry();
  ASSERT_EQ(tracker_->Init(), 1);
  for (int i = 0; i < 50; ++i) {
    ASSERT_FALSE(Copy(frame)) << "after " << i * 10 << " ms";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto start = Clock::now();
  EXPECT_EQ(tracker_->UnInit(), 0);
  EXPECT_LT(MsSince(start), 2500);
}

}  // namespace
}  // namespace pipeline
