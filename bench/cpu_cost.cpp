// CPU cost of the worker thread at 30 frames per second: with two tracked users, and with no user
// generator registered at all (an empty OpenNI registry). Against it, a bare OpenNI loop on a
// thread of its own that takes in the same frames and makes only the calls each frame needs: the
// update call includes the simulated sensor's own work (drawing its depth picture), which a real
// sensor's driver would do instead.

#include <dirent.h>
#include <pthread.h>
#include <time.h>

#include <XnCppWrapper.h>

#include <atomic>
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

// CPU time (ns) of every thread of this process, by thread id.
std::map<int, double> ThreadCpu() {
  std::map<int, double> cpu;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return cpu;
  while (dirent* e = readdir(dir)) {
    const int tid = std::atoi(e->d_name);
    if (tid <= 0) continue;
    std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/schedstat");
    double ns = 0;
    if (in >> ns) cpu[tid] = ns;
  }
  closedir(dir);
  return cpu;
}

struct WorkerCpu {
  double workerMsPerS = 0;  // the worker: the first thread started after pwKinectInit
  double otherMsPerS = 0;   // every other new thread (the simulated sensor's clock)
};

WorkerCpu MeasureLibrary(int seconds) {
  const auto before = ThreadCpu();
  pwKinectInit();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // set-up and calibration
  const auto a = ThreadCpu();
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const auto b = ThreadCpu();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  pwKinectUnInit();
  WorkerCpu out;
  bool first = true;
  for (const auto& [tid, ns] : b) {
    if (before.count(tid) || !a.count(tid)) continue;
    const double msPerS = (ns - a.at(tid)) * 1e-6 / elapsed;
    if (first) out.workerMsPerS = msPerS;
    else out.otherMsPerS += msPerS;
    first = false;
  }
  return out;
}

double ThreadCpuNs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The bare loop: updates and the frame's OpenNI calls, on a thread of its own.
double MeasureBareOpenNI(int seconds) {
  double msPerS = 0;
  std::thread loop([&] {
    xn::Context context;
    context.Init();
    xn::UserGenerator generator;
    generator.Create(context);
    xn::SkeletonCapability cap = bench::SetUpBareTracking(generator);
    context.StartGeneratingAll();
    XnUserID ids[16];
    XnSkeletonJointTransformation joint;
    double cpuStart = 0;
    Clock::time_point start;
    const auto settle = Clock::now() + std::chrono::milliseconds(1500);
    bool measuring = false;
    for (;;) {
      const auto now = Clock::now();
      if (!measuring && now >= settle) {
        measuring = true;
        start = now;
        cpuStart = ThreadCpuNs();
      }
      if (measuring && now - start >= std::chrono::seconds(seconds)) {
        msPerS = (ThreadCpuNs() - cpuStart) * 1e-6 / std::chrono::duration<double>(now - start).count();
        break;
      }
      if (context.WaitAndUpdateAll() != XN_STATUS_OK) continue;
      XnUInt16 n = 16;
      generator.GetUsers(ids, n);
      for (XnUInt16 i = 0; i < n; ++i)
        if (cap.IsTracking(ids[i]))
          for (int j = 1; j <= 24; ++j) cap.GetSkeletonJoint(ids[i], static_cast<XnSkeletonJoint>(j), joint);
    }
    context.StopGeneratingAll();
    context.Release();
    generator.Release();
  });
  loop.join();
  return msPerS;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  const int rounds = 3;  // alternated, medians kept: other load on the machine comes and goes
  const std::string scene = bench::WriteTempFile(
      bench::CodedScene({"rate 30", "loop on"}, {{1, 0.0f, 2250.0f}, {2, 500.0f, 2800.0f}}, 300),
      "posewire-cpu");
  bench::UseSensor(scene);
  std::vector<double> worker, clock, bare;
  for (int r = 0; r < rounds; ++r) {
    const WorkerCpu w = MeasureLibrary(seconds);
    worker.push_back(w.workerMsPerS);
    clock.push_back(w.otherMsPerS);
    bare.push_back(MeasureBareOpenNI(seconds));
  }
  bench::UseEmptyRegistry();
  std::vector<double> idle;
  for (int r = 0; r < rounds; ++r) idle.push_back(MeasureLibrary(seconds).workerMsPerS);
  std::remove(scene.c_str());

  const double w = bench::Median(worker), b = bench::Median(bare), i = bench::Median(idle);
  std::printf(
      "cpu      worker at 30 fps, two users: %.2f ms/s (%.2f %% of a core); sensor clock thread %.2f ms/s "
      "(medians of %d x %d s)\n",
      w, w / 10.0, bench::Median(clock), rounds, seconds);
  std::printf(
      "cpu      for reference, a bare OpenNI loop taking the same frames with the same calls: %.2f ms/s\n",
      b);
  std::printf("cpu      worker with no user generator registered: %.2f ms/s (%.2f %% of a core)\n", i,
              i / 10.0);
  return 0;
}
