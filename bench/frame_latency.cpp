// End-to-end latency at 30 frames per second: from the moment the simulated sensor makes a frame
// available (its frame log) to the moment a host polling every 1 ms receives the frame the library
// publishes after taking it in. The scene raises every joint 20 mm per frame, so the published
// median after frame n shows frame n - 1's pose: a received frame showing k belongs to frame k + 1.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include "bench_scene.h"
#include "posewire.h"
#include "stats.h"

namespace {

using Clock = std::chrono::steady_clock;

uint64_t NowNs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  const bench::Person person = {1, 0.0f, 2250.0f};
  const int frames = 30 * (seconds + 10);
  const std::string scene =
      bench::WriteTempFile(bench::CodedScene({"rate 30"}, {person}, frames), "posewire-latency");
  const std::string log = bench::WriteTempFile("", "posewire-frames");
  bench::UseSensor(scene);
  setenv("SIMSENSOR_FRAME_LOG", log.c_str(), 1);

  struct Receipt {
    int shown;
    uint64_t ns;
  };
  std::vector<Receipt> receipts;
  pwKinectInit();
  SkeletonJoint joints[SKELETON_JOINT_COUNT];
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    if (pwKinectCopySkeletonData(joints) == 0)
      receipts.push_back({bench::FrameShown(joints, person), NowNs()});
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  pwKinectUnInit();

  std::map<int, uint64_t> available;  // scene frame -> ns
  std::ifstream in(log);
  unsigned long long seq, index, ns;
  while (in >> seq >> index >> ns) available[static_cast<int>(index)] = ns;
  std::remove(scene.c_str());
  std::remove(log.c_str());

  std::vector<double> latencyMs;
  int unmatched = 0, repeated = 0, last = -2;
  for (const Receipt& r : receipts) {
    if (r.shown < 0) continue;  // the filter's first frames, zeros
    if (r.shown == last) ++repeated;
    last = r.shown;
    auto it = available.find(r.shown + 1);
    if (it == available.end() || r.ns < it->second) {
      ++unmatched;
      continue;
    }
    latencyMs.push_back(static_cast<double>(r.ns - it->second) * 1e-6);
  }
  int over10 = 0;
  for (double v : latencyMs) over10 += v > 10.0 ? 1 : 0;
  const int published = available.empty() ? 0 : available.rbegin()->first + 1;
  std::printf("latency  sensor frame available -> host (1 ms polling), 30 fps, %d s\n", seconds);
  std::printf("latency  frames published %d, received %zu, unmatched %d, repeated %d\n", published,
              latencyMs.size(), unmatched, repeated);
  std::printf("latency  median %.2f ms, p99 %.2f ms, max %.2f ms; over 10 ms: %d; frame period 33.33 ms\n",
              bench::Median(latencyMs), bench::Quantile(latencyMs, 0.99), bench::Max(latencyMs), over10);
  std::printf("latency  median / frame period = %.3f\n", bench::Median(latencyMs) / (1000.0 / 30.0));
  return latencyMs.empty() ? 1 : 0;
}
