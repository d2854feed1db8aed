// Stop latency: pwKinectUnInit while tracking at 30 frames per second, 100 times. Each run waits for
// its first frame, then stops at a random point of the frame period.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "bench_scene.h"
#include "posewire.h"
#include "stats.h"

int main(int argc, char** argv) {
  const int stops = argc > 1 ? std::atoi(argv[1]) : 100;
  using Clock = std::chrono::steady_clock;
  const std::string scene = bench::WriteTempFile(
      bench::CodedScene({"rate 30", "loop on"}, {{1, 0.0f, 2250.0f}}, 30), "posewire-stop");
  bench::UseSensor(scene);

  std::mt19937 random(1);
  std::uniform_int_distribution<int> phaseUs(0, 33333);
  std::vector<double> stopMs, firstFrameMs;
  SkeletonJoint joints[SKELETON_JOINT_COUNT];
  for (int i = 0; i < stops; ++i) {
    pwKinectCopySkeletonData(joints);  // a frame left over from the last run is handed out after its stop
    const auto started = Clock::now();
    pwKinectInit();
    while (pwKinectCopySkeletonData(joints) != 0 && Clock::now() - started < std::chrono::seconds(5))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    firstFrameMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    std::this_thread::sleep_for(std::chrono::microseconds(phaseUs(random)));
    const auto start = Clock::now();
    pwKinectUnInit();
    stopMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (std::getenv("BENCH_VERBOSE"))  // one line per run
      std::fprintf(stderr, "run %d: first frame %.1f ms, stop %.2f ms\n", i, firstFrameMs.back(),
                   stopMs.back());
  }
  std::remove(scene.c_str());
  std::printf(
      "stop     pwKinectUnInit at 30 fps, %d stops: median %.2f ms, p99 %.2f ms, max %.2f ms (limit 3000 "
      "ms)\n",
      stops, bench::Median(stopMs), bench::Quantile(stopMs, 0.99), bench::Max(stopMs));
  std::printf("stop     start to first frame: median %.1f ms, max %.1f ms\n", bench::Median(firstFrameMs),
              bench::Max(firstFrameMs));
  return 0;
}
