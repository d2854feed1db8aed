// Sensor and tracker faults played by scenes: failed updates, failed user fetches, stalls, endless
// calibration failures, users that come and go every frame, fifteen users at once. In every case
// the worker keeps going (the frames after the fault are delivered), every frame that arrives is
// whole and from the right user, nothing from a frame that was never taken in is delivered, and the
// stop ends within its limit.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "coded_scene.h"

namespace reliability {
namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

const CodedUser kMain = {1, 0.0f, 2250.0f};

struct FaultCase {
  const char* name;
  std::string scene;
  std::vector<CodedUser> users;  // everyone who may be delivered
  int expectedUser;              // who must be
  int lastK;                     // the scene's last frame: it must arrive
  int neverFirst, neverLast;     // frames that must never arrive (none when first > last)
};

std::vector<FaultCase> Cases() {
  std::vector<FaultCase> cases;
  const std::vector<CodedUser> main = {kMain};
  {
    pipeline::SceneBuilder s;
    AddCodedFrames(s, main, 0, 9);
    AddCodedFrames(s, main, 10, 39, "fail update");
    AddCodedFrames(s, main, 40, 59);
    cases.push_back({"30 failed updates in a row", s.Text(), main, 1, 59, 10, 39});
  }
  {
    pipeline::SceneBuilder s;
    AddCodedFrames(s, main, 0, 9);
    AddCodedFrames(s, main, 10, 39, "fail users");
    AddCodedFrames(s, main, 40, 59);
    cases.push_back({"30 failed user fetches in a row", s.Text(), main, 1, 59, 10, 39});
  }
  {
    pipeline::SceneBuilder s;
    AddCodedFrames(s, main, 0, 9);
    AddCodedFrames(s, main, 10, 10, "stall 1000");
    AddCodedFrames(s, main, 11, 29);
    cases.push_back({"1 s stall", s.Text(), main, 1, 29, 1, 0});
  }
  {
    pipeline::SceneBuilder s;
    AddCodedFrames(s, main, 0, 9);
    AddCodedFrames(s, main, 10, 10, "stall 5000");
    AddCodedFrames(s, main, 11, 29);
    cases.push_back({"5 s stall", s.Text(), main, 1, 29, 1, 0});
  }
  {
    // The nearer user never calibrates; the other one is delivered all along.
    const std::vector<CodedUser> both = {{2, 0.0f, 2300.0f}, {1, 400.0f, 2250.0f}};
    pipeline::SceneBuilder s;
    s.Header("calibration 2 fail");
    AddCodedFrames(s, both, 0, 59);
    cases.push_back({"calibration failing forever", s.Text(), both, 1, 59, 1, 0});
  }
  {
    // A nearer user appears in every other frame and is gone in between: lost before its
    // calibration (due one frame later) completes, so it is never tracked.
    const std::vector<CodedUser> both = {{1, 400.0f, 2250.0f}, {2, 0.0f, 2250.0f}};
    pipeline::SceneBuilder s;
    for (int k = 0; k < 60; ++k) {
      if (k % 2 == 0) AddCodedFrames(s, both, k, k);
      else AddCodedFrames(s, {both[0]}, k, k);
    }
    cases.push_back({"a user appearing and vanishing every frame", s.Text(), both, 1, 59, 1, 0});
  }
  {
    // Fifteen tracked users on a grid; user 8 stands nearest to the reference point.
    std::vector<CodedUser> crowd;
    for (int id = 1; id <= 15; ++id) {
      const int col = (id - 1) % 5, row = (id - 1) / 5;
      crowd.push_back({id, -800.0f + 400.0f * static_cast<float>(col),
                       1850.0f + 400.0f * static_cast<float>(row) + 7.0f * static_cast<float>(id)});
    }
    pipeline::SceneBuilder s;
    AddCodedFrames(s, crowd, 0, 59);
    cases.push_back({"15 users at once", s.Text(), crowd, 8, 59, 1, 0});
  }
  return cases;
}

class FaultsTest : public pipeline::PipelineTest, public ::testing::WithParamInterface<int> {};

TEST_P(FaultsTest, WorkerSurvivesAndDeliversOnlyWholeFrames) {
  const FaultCase c = Cases()[GetParam()];
  SCOPED_TRACE(c.name);
  UseScene(c.scene);
  ASSERT_EQ(tracker_->Init(), 1);

  int received = 0;
  const bool reachedEnd = WaitForFrame(
      [&](const Frame& f) {
        const Decoded d = Decode(f, c.users);
        EXPECT_TRUE(d.whole) << "frame " << received << " is not whole:" << pipeline::Describe(f);
        if (!d.whole || d.zeros) return false;
        ++received;
        EXPECT_EQ(d.user, c.expectedUser) << "frame " << received;
        EXPECT_FALSE(d.k >= c.neverFirst && d.k <= c.neverLast)
            << "scene frame " << d.k << " was never taken in";
        // The filter publishes the median of the last three frames: the last frame's neighbour.
        return d.k >= c.lastK - 1;
      },
      15000);
  EXPECT_TRUE(reachedEnd) << "the frames after the fault did not arrive (" << received << " received)";

  const auto start = Clock::now();
  EXPECT_EQ(tracker_->UnInit(), 0);
  EXPECT_LT(MsSince(start), 2500);
}

INSTANTIATE_TEST_SUITE_P(Scenes, FaultsTest, ::testing::Range(0, 7));

using StallStopTest = pipeline::PipelineTest;

TEST_F(StallStopTest, StopsDuringStallsStayWithinTheLimit) {
  // A stop during a 1 s stall waits for its end; one during a 5 s stall gives up at the 3000 ms
  // limit, and the abandoned worker ends on its own when the stall does.
  for (const int stallMs : {1000, 5000}) {
    SCOPED_TRACE(stallMs);
    pipeline::SceneBuilder s;
    AddCodedFrames(s, {kMain}, 0, 9);
    AddCodedFrames(s, {kMain}, 10, 10, "stall " + std::to_string(stallMs));
    AddCodedFrames(s, {kMain}, 11, 20);
    UseScene(s.Text());
    ASSERT_EQ(tracker_->Init(), 1);
    // Frame 8 is published once frame 9 is processed; the next update is the stalled one.
    ASSERT_TRUE(WaitForFrame([](const Frame& f) { return Decode(f, {kMain}).k == 8; }));
    const auto stallStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    EXPECT_EQ(tracker_->UnInit(), 0);
    const long ms = MsSince(start);
    EXPECT_LT(ms, stallMs < 3000 ? 2500 : 3500);
    if (stallMs > 3000) {
      EXPECT_GE(ms, 2900);
    }
    // Let an abandoned worker finish before its tracker goes.
    while (MsSince(stallStart) < stallMs + 500) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    tracker_->UnInit();
  }
}

}  // namespace
}  // namespace reliability
