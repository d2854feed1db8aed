// 1000 start/stop cycles with the simulated sensor, each one run until a frame has been delivered.
// The heap may grow only by what OpenNI itself loses per context and node: that loss is measured
// first, on bare OpenNI runs that do what one tracking run does, and the library may add nothing
// measurable on top.

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "coded_scene.h"
#include "test_support/bare_tracking.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// From the sanitizer runtime (gcc ships no header for it): bytes allocated and not yet freed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace reliability {
namespace {

constexpr int kCycles = 1000;
constexpr int kBaselineCycles = 200;
constexpr int kWarmUpCycles = 20;  // first loads (module, thread stacks, caches) are not growth
// What the library may add per cycle on top of OpenNI's own loss: less than one lost frame (320 B).
constexpr double kAllowanceBytesPerCycle = 256.0;

long HeapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
  return static_cast<long>(mallinfo2().uordblks);
#endif
}

// One run of bare OpenNI as the worker drives it: context, user generator kept across runs,
// handlers, generation, a few updates with joint reads, teardown.
void BareOpenNIRun(xn::UserGenerator& generator) {
  xn::Context context;
  context.Init();
  generator.Create(context);
  xn::SkeletonCapability cap = test_support::SetUpBareTracking(generator);
  context.StartGeneratingAll();
  for (int i = 0; i < 3; ++i) {
    context.WaitAndUpdateAll();
    XnUserID ids[4];
    XnUInt16 n = 4;
    generator.GetUsers(ids, n);
    XnSkeletonJointTransformation t;
    for (XnUInt16 u = 0; u < n; ++u)
      if (cap.IsTracking(ids[u])) cap.GetSkeletonJoint(ids[u], XN_SKEL_WAIST, t);
  }
  context.StopGeneratingAll();
  context.Release();
}

using CyclesTest = pipeline::PipelineTest;

TEST_F(CyclesTest, ThousandStartStopCyclesGrowTheHeapOnlyByOpenNIsOwnLoss) {
  const std::vector<CodedUser> users = {{1, 0.0f, 2250.0f}};
  pipeline::SceneBuilder scene;
  scene.Header("loop on");
  AddCodedFrames(scene, users, 0, 9);
  UseScene(scene.Text());

  double baselinePerCycle = 0;
  {
    xn::UserGenerator generator;
    for (int i = 0; i < kWarmUpCycles; ++i) BareOpenNIRun(generator);
    const long before = HeapInUse();
    for (int i = 0; i < kBaselineCycles; ++i) BareOpenNIRun(generator);
    baselinePerCycle = static_cast<double>(HeapInUse() - before) / kBaselineCycles;
    generator.Release();
  }

  auto cycle = [&](int n) {
    ASSERT_EQ(tracker_->Init(), 1);
    ASSERT_TRUE(WaitForFrame([](const Frame&) { return true; }, 5000)) << "cycle " << n;
    ASSERT_EQ(tracker_->UnInit(), 0);
  };
  for (int i = 0; i < kWarmUpCycles; ++i) cycle(i);
  const long before = HeapInUse();
  for (int i = kWarmUpCycles; i < kCycles; ++i) {
    cycle(i);
    if (HasFatalFailure()) return;
  }
  const int measured = kCycles - kWarmUpCycles;
  const double perCycle = static_cast<double>(HeapInUse() - before) / measured;

  std::printf("heap growth per cycle: library %.0f B, bare OpenNI %.0f B (%d and %d cycles)\n", perCycle,
              baselinePerCycle, measured, kBaselineCycles);
  EXPECT_LE(perCycle, baselinePerCycle + kAllowanceBytesPerCycle);
}

}  // namespace
}  // namespace reliability
