// The exported functions as a host sees them: the library loaded at run time, no sensor present
// (an empty OpenNI registry).

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "posewire.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Library {
  void* handle = nullptr;
  int32_t (*init)() = nullptr;
  int32_t (*unInit)() = nullptr;
  int32_t (*copySkeleton)(SkeletonJoint*) = nullptr;
  int32_t (*copyVideo)(void*) = nullptr;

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
  std::memset(buffer, 0x5A, sizeof buffer);
  SkeletonJoint untouched[SKELETON_JOINT_COUNT];
  std::memcpy(untouched, buffer, sizeof buffer);

  EXPECT_EQ(lib.copySkeleton(nullptr), 1);
  EXPECT_EQ(lib.copyVideo(nullptr), 1);
  EXPECT_EQ(lib.copyVideo(buffer), 1);
  EXPECT_EQ(lib.unInit(), 0);
  EXPECT_EQ(lib.unInit(), 0);

  EXPECT_EQ(lib.init(), 1);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(lib.copySkeleton(buffer), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(std::memcmp(buffer, untouched, sizeof buffer), 0);
  auto start = Clock::now();
  EXPECT_EQ(lib.unInit(), 0);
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
  ASSERT_TRUE(StillLoaded());

  Library again;
  ASSERT_NO_FATAL_FAILURE(again.Load());
  EXPECT_EQ(again.unInit(), 0);
  dlclose(again.handle);
  EXPECT_FALSE(StillLoaded()) << "the stop drops the worker's hold on the library";
}

TEST(ExportsDeathTest, HostThatNeverStopsTrackingExitsCleanly) {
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
