// The exported functions as a host sees them: the library loaded at run time, no sensor present
// (an empty OpenNI registry).

#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "posewire.h"

namespace {

using Clock = std::chrono::steady_clock;

// The function pointers are valid only while the library stays loaded. No destructor closes the
// handle, so each test chooses the moment of its dlclose, which is what the unloading tests depend
// on.
struct Library {
  void* handle = nullptr;
  int32_t (*init)() = nullptr;
  int32_t (*unInit)() = nullptr;
  int32_t (*copySkeleton)(SkeletonJoint*) = nullptr;
  int32_t (*copyVideo)(void*) = nullptr;

  // A failed ASSERT returns from Load alone, so a test that must stop there wraps the call in
  // ASSERT_NO_FATAL_FAILURE; otherwise it would go on to call null pointers.
  void Load() {
    handle = dlopen(POSEWIRE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    init = reinterpret_cast<int32_t (*)()>(dlsym(handle, "pwKinectInit"));
    unInit = reinterpret_cast<int32_t (*)()>(dlsym(handle, "pwKinectUnInit"));
    copySkeleton = reinterpret_cast<int32_t (*)(SkeletonJoint*)>(dlsym(handle, "pwKinectCopySkeletonData"));
    copyVideo = reinterpret_cast<int32_t (*)(void*)>(dlsym(handle, "pwKinectCopyVideoData"));
    ASSERT_TRUE(init && unInit && copySkeleton && copyVideo);
  }
};

// RTLD_NOLOAD yields a handle only when the library is already loaded, and that handle counts as a
// reference. Without the dlclose the probe itself would keep the library in memory.
bool StillLoaded() {
  void* probe = dlopen(POSEWIRE_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (probe != nullptr) dlclose(probe);
  return probe != nullptr;
}

long MsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

TEST(Exports, ContractsHoldWithoutASensor) {
  Library lib;
  ASSERT_NO_FATAL_FAILURE(lib.Load());
  SkeletonJoint buffer[SKELETON_JOINT_COUNT];
  // The fill pattern makes a write by a refused copy show up in the memcmp below.
  std::memset(buffer, 0x5A, sizeof buffer);
  SkeletonJoint untouched[SKELETON_JOINT_COUNT];
  std::memcpy(untouched, buffer, sizeof buffer);

  EXPECT_EQ(lib.copySkeleton(nullptr), 1);
  EXPECT_EQ(lib.copyVideo(nullptr), 1);
  EXPECT_EQ(lib.copyVideo(buffer), 1);
  EXPECT_EQ(lib.unInit(), 0);
  EXPECT_EQ(lib.unInit(), 0);

  // A start reports 1 even without a sensor. The lack shows only in the copies, which keep
  // returning 1 (no frame) for at least 20 * 10 = 200 ms.
  EXPECT_EQ(lib.init(), 1);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(lib.copySkeleton(buffer), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(std::memcmp(buffer, untouched, sizeof buffer), 0);
  auto start = Clock::now();
  EXPECT_EQ(lib.unInit(), 0);
  // A stop gives up on its worker at 3000 ms, so a shorter time shows that it did not have to.
  EXPECT_LT(MsSince(start), 3000);
  EXPECT_EQ(lib.unInit(), 0);
  dlclose(lib.handle);
}

TEST(Exports, UnloadingWhileTrackingKeepsTheLibraryUntilItStops) {
  Library lib;
  ASSERT_NO_FATAL_FAILURE(lib.Load());
  EXPECT_EQ(lib.init(), 1);
  dlclose(lib.handle);  // too early: the worker still runs in the library
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Were the library gone, the next Load would bring in a fresh copy without a worker, and
  // stopping that would prove nothing.
  ASSERT_TRUE(StillLoaded());

  Library again;
  ASSERT_NO_FATAL_FAILURE(again.Load());
  EXPECT_EQ(again.unInit(), 0);
  dlclose(again.handle);
  EXPECT_FALSE(StillLoaded()) << "the stop drops the worker's hold on the library";
}

TEST(Exports, UnloadingAfterAStopThatGaveUpKeepsTheLibraryUntilACallReclaimsIt) {
  // The worker stalls 5 s in an update (the simulated sensor's scene says so): the stop gives up
  // at 3000 ms and the worker keeps the library loaded. It stays loaded after the worker has ended,
  // until a call through a new handle reclaims what the worker left.
  char scenePath[] = "/tmp/posewire-exports-stall-XXXXXX";
  const int fd = mkstemp(scenePath);
  ASSERT_GE(fd, 0);
  std::string scene = "scene 1\nrate lockstep\n";
  // The same pose serves all 30 frames: j = 1 adds "100 1450 2250" and j = 24 adds "2400 300
  // 2250".
  const std::string user = "user 1" + [] {
    std::string joints;
    for (int j = 1; j <= 24; ++j)
      joints += " " + std::to_string(100 * j) + " " + std::to_string(1500 - 50 * j) + " 2250";
    return joints;
  }();
  for (int k = 0; k < 30; ++k) scene += "frame\n" + user + (k == 20 ? "\nstall 5000\n" : "\n");
  ASSERT_EQ(write(fd, scene.data(), scene.size()), static_cast<ssize_t>(scene.size()));
  close(fd);
  setenv("SIMSENSOR_SCENE", scenePath, 1);
  setenv("OPEN_NI_INSTALL_PATH", POSEWIRE_OPENNI_ROOT, 1);

  Library lib;
  ASSERT_NO_FATAL_FAILURE(lib.Load());
  ASSERT_EQ(lib.init(), 1);
  SkeletonJoint frame[SKELETON_JOINT_COUNT];
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // The first frame proves that tracking runs. After the sleep below about 4000 ms of the 5000 ms
  // stall remain, more than the 3000 ms a stop waits.
  while (lib.copySkeleton(frame) != 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // inside the stall
  auto start = Clock::now();
  EXPECT_EQ(lib.unInit(), 0);
  EXPECT_GE(MsSince(start), 2900) << "the stop should have given up";
  dlclose(lib.handle);
  // By now about 1000 + 3000 + 2500 = 6500 ms have passed since the first frame, well beyond the
  // 5000 ms stall.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the stall is over, the worker ended
  EXPECT_TRUE(StillLoaded()) << "nothing has reclaimed the worker's hold yet";

  Library again;
  ASSERT_NO_FATAL_FAILURE(again.Load());
  EXPECT_EQ(again.unInit(), 0);
  dlclose(again.handle);
  EXPECT_FALSE(StillLoaded()) << "the stop reclaimed the ended worker's hold";
  unsetenv("SIMSENSOR_SCENE");
  // The environment outlives the test, so the empty registry is put back for tests that run later
  // in this process.
  setenv("OPEN_NI_INSTALL_PATH", POSEWIRE_OPENNI_EMPTY_ROOT, 1);
  std::remove(scenePath);
}

TEST(ExportsDeathTest, HostThatNeverStopsTrackingExitsCleanly) {
  // This style runs the child by executing the test binary anew instead of only forking, which
  // matters when threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Library lib;
        lib.Load();
        lib.init();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        dlclose(lib.handle);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
