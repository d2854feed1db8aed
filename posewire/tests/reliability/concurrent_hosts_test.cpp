// Several host threads start, stop and copy at random, all at once (a GUI thread and a network
// thread of one host can do this). Whatever the interleaving, it must behave like some sequential
// one: no crash, never two workers, every stop within its limit plus the stops queued before it,
// and afterwards tracking starts, delivers and stops as usual and the library unloads.

#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "coded_scene.h"
#include "posewire.h"

namespace reliability {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHosts = 4;
constexpr auto kRunFor = std::chrono::seconds(4);
// A stop waits for its own worker (which ends well within the limit) and at worst for the stops
// and starts other threads began just before it.
constexpr long kStopLimitMs = 3000 * kHosts;

struct Library {
  void* handle = nullptr;
  int32_t (*init)() = nullptr;
  int32_t (*unInit)() = nullptr;
  int32_t (*copy)(SkeletonJoint*) = nullptr;
};

bool LoadLibrary(Library& lib) {
  lib.handle = dlopen(POSEWIRE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (lib.handle == nullptr) return false;
  lib.init = reinterpret_cast<int32_t (*)()>(dlsym(lib.handle, "pwKinectInit"));
  lib.unInit = reinterpret_cast<int32_t (*)()>(dlsym(lib.handle, "pwKinectUnInit"));
  lib.copy = reinterpret_cast<int32_t (*)(SkeletonJoint*)>(dlsym(lib.handle, "pwKinectCopySkeletonData"));
  return lib.init && lib.unInit && lib.copy;
}

bool StillLoaded() {
  void* probe = dlopen(POSEWIRE_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (probe != nullptr) dlclose(probe);
  return probe != nullptr;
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

long MsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

TEST(ConcurrentHosts, RandomStartsStopsAndCopiesFromSeveralThreadsActSequentially) {
  const std::vector<CodedUser> users = {{1, 0.0f, 2250.0f}};
  pipeline::SceneBuilder scene;
  scene.Header("loop on");
  AddCodedFrames(scene, users, 0, 29);
  char path[] = "/tmp/posewire-concurrent-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::ofstream(path) << scene.Text();
  setenv("SIMSENSOR_SCENE", path, 1);
  setenv("OPEN_NI_INSTALL_PATH", POSEWIRE_OPENNI_ROOT, 1);

  Library lib;
  ASSERT_TRUE(LoadLibrary(lib)) << dlerror();
  // One run first, so that threads a runtime starts on first use (ThreadSanitizer's) are counted.
  ASSERT_EQ(lib.init(), 1);
  ASSERT_EQ(lib.unInit(), 0);
  const int threadsBefore = ThreadCount();

  std::atomic<long> slowestStopMs{0};
  std::atomic<long> broken{0};
  std::atomic<long> delivered{0};
  std::vector<std::thread> hosts;
  const auto end = Clock::now() + kRunFor;
  for (int h = 0; h < kHosts; ++h) {
    hosts.emplace_back([&, h] {
      std::mt19937 random(static_cast<unsigned>(h + 1));
      std::uniform_int_distribution<int> action(0, 9);
      Frame frame;
      while (Clock::now() < end) {
        const int a = action(random);
        if (a < 2) {
          EXPECT_EQ(lib.init(), 1);
        } else if (a < 4) {
          const auto start = Clock::now();
          EXPECT_EQ(lib.unInit(), 0);
          long ms = MsSince(start), seen = slowestStopMs.load();
          while (ms > seen && !slowestStopMs.compare_exchange_weak(seen, ms)) {
          }
        } else if (lib.copy(frame.data()) == 0) {
          delivered.fetch_add(1);
          if (!Decode(frame, users).whole) broken.fetch_add(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(action(random)));
      }
    });
  }
  for (auto& t : hosts) t.join();
  EXPECT_LT(slowestStopMs.load(), kStopLimitMs);
  EXPECT_EQ(broken.load(), 0);

  // Whatever state the threads left: one stop ends it, and then exactly one worker runs per start.
  EXPECT_EQ(lib.unInit(), 0);
  EXPECT_EQ(ThreadCount(), threadsBefore) << "a worker outlived the stop";
  ASSERT_EQ(lib.init(), 1);
  EXPECT_EQ(lib.init(), 1);
  EXPECT_EQ(ThreadCount(), threadsBefore + 1) << "one worker, not two";
  Frame frame;
  bool got = false;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!got && Clock::now() < deadline) {
    got = lib.copy(frame.data()) == 0 && !Decode(frame, users).zeros;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(got) << "tracking delivers again";
  const auto start = Clock::now();
  EXPECT_EQ(lib.unInit(), 0);
  EXPECT_LT(MsSince(start), 2500);
  dlclose(lib.handle);
  EXPECT_FALSE(StillLoaded()) << "the library unloads";
  std::remove(path);
  std::printf("%ld frames delivered, slowest stop %ld ms\n", delivered.load(), slowestStopMs.load());
}

}  // namespace
}  // namespace reliability
