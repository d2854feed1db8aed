// The exported copy call timed one call at a time: first with no worker running (nothing waiting,
// no contention), then while the worker runs at full lockstep pace and holds the skeleton lock for
// every frame it processes.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <algorithm>
#include <vector>

#include "bench_scene.h"
#include "posewire.h"

namespace {

using Clock = std::chrono::steady_clock;

// Per-call times in 1 ns buckets up to 1 ms (a tight loop makes far too many calls to keep each).
struct Timings {
  std::vector<long> buckets = std::vector<long>(1000000, 0);
  long calls = 0;
  long copied = 0;
  long maxNs = 0;

  void Add(long ns) {
    ++buckets[static_cast<size_t>(std::min<long>(ns, 999999))];
    ++calls;
    maxNs = std::max(maxNs, ns);
  }
  long Quantile(double q) const {
    const long rank = static_cast<long>(q * static_cast<double>(calls));
    long seen = 0;
    for (size_t i = 0; i < buckets.size(); ++i)
      if ((seen += buckets[i]) > rank) return static_cast<long>(i);
    return maxNs;
  }
};

Timings TimeCalls(double seconds) {
  Timings t;
  SkeletonJoint joints[SKELETON_JOINT_COUNT];
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  for (auto now = Clock::now(); now < end;) {
    const int r = pwKinectCopySkeletonData(joints);
    const auto after = Clock::now();
    t.Add(static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(after - now).count()));
    t.copied += r == 0 ? 1 : 0;
    now = after;
  }
  return t;
}

void Print(const char* what, const Timings& t) {
  std::printf(
      "copy     %s: %ld calls, %ld frames copied; median %ld ns, p99 %ld ns, p99.99 %ld ns, max %ld ns\n",
      what, t.calls, t.copied, t.Quantile(0.5), t.Quantile(0.99), t.Quantile(0.9999), t.maxNs);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  const std::string scene = bench::WriteTempFile(
      bench::CodedScene({"rate lockstep", "loop on"}, {{1, 0.0f, 2250.0f}, {2, 500.0f, 2800.0f}}, 100),
      "posewire-copy");
  bench::UseSensor(scene);
  const Timings idle = TimeCalls(seconds);
  pwKinectInit();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const Timings busy = TimeCalls(seconds);
  pwKinectUnInit();
  std::remove(scene.c_str());
  Print("uncontended (no worker), per call incl. one clock read", idle);
  Print("worker at full lockstep pace, per call incl. one clock read", busy);
  std::printf("copy     frames delivered by the worker: %.1f per second\n",
              static_cast<double>(busy.copied) / seconds);
  return 0;
}
