// Google Benchmark: the library's own work per frame, ProcessFrame with SmoothJoints, against the
// OpenNI calls that frame needs and nothing else, with 1, 2, 6 and 15 tracked users, through the
// real OpenNI framework and the simulated sensor in lockstep. Also the copy call without contention.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "bench_scene.h"
#include "joint_history.h"
#include "kinect.h"
#include "posewire.h"
#include "tracker_access.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// A tracker whose user generator lives in a context of the benchmark's own, with `users` people
// tracked. The scene holds one frame, delivered again at every update (new data for OpenNI, no
// new depth picture to draw).
class Rig {
 public:
  explicit Rig(int users) {
    std::vector<Person> people;
    for (int i = 0; i < users; ++i)
      people.push_back(
          {i + 1, -1400.0f + 200.0f * static_cast<float>(i), 2000.0f + 37.0f * static_cast<float>(i)});
    scenePath_ = WriteTempFile(CodedScene({"rate lockstep"}, people, 1), "posewire-bench");
    UseSensor(scenePath_);
    g_jointHistory = JointHistory{};
    context_.Init();
    xn::UserGenerator& generator = TrackerUserGenerator(tracker_);
    if (generator.Create(context_) != XN_STATUS_OK) {
      std::fprintf(stderr, "no user generator: is OPEN_NI_INSTALL_PATH's registry built?\n");
      std::exit(2);
    }
    cap_ = SetUpBareTracking(generator);
    context_.StartGeneratingAll();
    for (int i = 0; i < 10; ++i) context_.WaitAndUpdateAll();
    if (TrackedUsers() != users) {
      std::fprintf(stderr, "only %d of %d users tracked\n", TrackedUsers(), users);
      std::exit(2);
    }
  }
  ~Rig() {
    context_.StopGeneratingAll();
    context_.Release();
    std::remove(scenePath_.c_str());
  }

  int TrackedUsers() {
    XnUserID ids[32];
    XnUInt16 n = 32;
    generator().GetUsers(ids, n);
    int tracked = 0;
    for (XnUInt16 i = 0; i < n; ++i) tracked += cap_.IsTracking(ids[i]) ? 1 : 0;
    return tracked;
  }

  void Update() { context_.WaitAndUpdateAll(); }
  xn::UserGenerator& generator() { return TrackerUserGenerator(tracker_); }

  CKinect tracker_;
  xn::Context context_;
  xn::SkeletonCapability cap_{static_cast<XnNodeHandle>(nullptr)};
  std::string scenePath_;
};

double SecondsOf(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Per iteration: take in a new frame (untimed), then time the library's work on it and, on the same
// frame, only the OpenNI calls it needs (user count, fetch, tracking flags, 24 joint reads per
// tracked user), in alternating order. Pairing them frame by frame keeps the ratio steady while
// other load on the machine comes and goes. The benchmark's time is the library's.
void BM_FrameCost(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  xn::UserGenerator& generator = rig.generator();
  XnUserID ids[64];
  XnSkeletonJointTransformation joint;
  auto library = [&] { rig.tracker_.ProcessFrame(rig.cap_); };
  auto openniOnly = [&] {
    XnUInt16 n = generator.GetNumberOfUsers();
    generator.GetUsers(ids, n);
    for (XnUInt16 i = 0; i < n; ++i) {
      if (!rig.cap_.IsTracking(ids[i])) continue;
      for (int j = 1; j <= 24; ++j) rig.cap_.GetSkeletonJoint(ids[i], static_cast<XnSkeletonJoint>(j), joint);
    }
    benchmark::DoNotOptimize(joint);
  };
  double libraryS = 0, openniS = 0;
  bool libraryFirst = true;
  for (auto _ : state) {
    rig.Update();
    double lib, base;
    if (libraryFirst) {
      lib = SecondsOf(library);
      base = SecondsOf(openniOnly);
    } else {
      base = SecondsOf(openniOnly);
      lib = SecondsOf(library);
    }
    libraryFirst = !libraryFirst;
    libraryS += lib;
    openniS += base;
    state.SetIterationTime(lib);
  }
  SkeletonJoint out[SKELETON_JOINT_COUNT];
  if (rig.tracker_.CopySkeletonData(out) != 0) state.SkipWithError("no frame was published");
  state.counters["library_us"] = benchmark::Counter(libraryS * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["openni_calls_us"] = benchmark::Counter(openniS * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = libraryS / openniS;
}
BENCHMARK(BM_FrameCost)->Arg(1)->Arg(2)->Arg(6)->Arg(15)->UseManualTime()->Iterations(20000);

// The exported copy call with nothing waiting: what a host polling faster than the sensor pays.
void BM_CopyNothingWaiting(benchmark::State& state) {
  SkeletonJoint out[SKELETON_JOINT_COUNT];
  for (auto _ : state) benchmark::DoNotOptimize(pwKinectCopySkeletonData(out));
}
BENCHMARK(BM_CopyNothingWaiting);

// The same call with a frame waiting: the tracker's copy plus the export's 320-byte copy, timed per
// call (a frame has to be put in place before each one); includes one clock read.
void BM_CopyFrameWaiting(benchmark::State& state) {
  CKinect tracker;
  SkeletonJoint frame[SKELETON_JOINT_COUNT] = {};
  SkeletonJoint out[SKELETON_JOINT_COUNT];
  for (auto _ : state) {
    tracker.SmoothJoints(frame);
    const auto start = Clock::now();
    SkeletonJoint vskl[SKELETON_JOINT_COUNT];
    if (tracker.CopySkeletonData(vskl) == 0) std::memcpy(out, vskl, sizeof vskl);
    benchmark::DoNotOptimize(out);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_CopyFrameWaiting)->UseManualTime();

// One clock read, for reading the per-call timings above.
void BM_ClockRead(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Clock::now());
}
BENCHMARK(BM_ClockRead);

}  // namespace
}  // namespace bench

BENCHMARK_MAIN();
