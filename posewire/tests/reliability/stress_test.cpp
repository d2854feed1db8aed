// Several host threads copy frames in a tight loop through the exported functions while another
// thread starts and stops tracking hundreds of times, with the simulated sensor playing a coded
// scene. Run under ThreadSanitizer it shows races and lock-order problems; here it checks that every
// stop ends within its limit and that every delivered frame is whole.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "coded_scene.h"
#include "posewire.h"
#include "test_support/temp_file.h"

namespace reliability {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCycles = 200;
constexpr int kCopiers = 4;
// Each stop waits for a worker that ends on its own: a stop that needs the 3000 ms limit means the
// worker missed the stop event.
constexpr long kStopLimitMs = 2500;

TEST(Stress, CopiesDuringHundredsOfStartsAndStopsGetWholeFrames) {
  const std::vector<CodedUser> users = {{1, 0.0f, 2250.0f}};
  // The first half of the runs in lockstep (frames as fast as the worker takes them), the second
  // half on the sensor's own 60 fps clock (a clock thread that each stop must end, also when it
  // comes right after the start).
  std::string paths[2];
  for (int i = 0; i < 2; ++i) {
    pipeline::SceneBuilder scene;
    scene.Header("loop on");
    if (i == 1) scene.Header("rate 60");  // after the builder's "rate lockstep": wins
    AddCodedFrames(scene, users, 0, 99);
    paths[i] = test_support::WriteTempFile(scene.Text(), "posewire-stress");
  }
  // Set while no worker runs: the worker reads them while creating its nodes.
  setenv("SIMSENSOR_SCENE", paths[0].c_str(), 1);
  setenv("OPEN_NI_INSTALL_PATH", POSEWIRE_OPENNI_ROOT, 1);

  std::atomic<bool> done{false};
  std::atomic<long> delivered{0};
  std::atomic<long> broken{0};
  std::mutex firstBrokenMutex;
  std::string firstBroken;

  std::vector<std::thread> copiers;
  for (int c = 0; c < kCopiers; ++c) {
    copiers.emplace_back([&, c] {
      Frame frame;
      long n = 0;
      while (!done.load(std::memory_order_relaxed)) {
        // Now and then a null buffer, which must be refused without touching anything.
        if (++n % 1000 == c) {
          EXPECT_EQ(pwKinectCopySkeletonData(nullptr), 1);
          continue;
        }
        if (pwKinectCopySkeletonData(frame.data()) != 0) continue;
        delivered.fetch_add(1, std::memory_order_relaxed);
        if (!Decode(frame, users).whole) {
          broken.fetch_add(1);
          std::lock_guard<std::mutex> lock(firstBrokenMutex);
          if (firstBroken.empty()) firstBroken = pipeline::Describe(frame);
        }
      }
    });
  }

  std::mt19937 random(7);
  std::uniform_int_distribution<int> runMs(0, 40);
  long slowestStopMs = 0;
  // Failures end the cycles but not the test at once: the copiers have to be joined first.
  bool stopsInTime = true;
  for (int cycle = 0; cycle < kCycles && stopsInTime; ++cycle) {
    if (cycle == kCycles / 2) setenv("SIMSENSOR_SCENE", paths[1].c_str(), 1);
    const long deliveredBefore = delivered.load();
    EXPECT_EQ(pwKinectInit(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(runMs(random)));
    // Most runs end during set-up or calibration; every tenth one runs until frames flow.
    if (cycle % 10 == 9) {
      const auto deadline = Clock::now() + std::chrono::seconds(10);
      while (delivered.load() < deliveredBefore + 3 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto start = Clock::now();
    EXPECT_EQ(pwKinectUnInit(), 0);
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    slowestStopMs = std::max(slowestStopMs, ms);
    stopsInTime = ms < kStopLimitMs;
    EXPECT_TRUE(stopsInTime) << "cycle " << cycle << ": the stop took " << ms << " ms";
  }
  done = true;
  for (auto& t : copiers) t.join();
  for (const auto& p : paths) std::remove(p.c_str());

  std::printf("%d cycles: %ld frames delivered, slowest stop %ld ms\n", kCycles, delivered.load(),
              slowestStopMs);
  EXPECT_EQ(broken.load(), 0) << "first broken frame:" << firstBroken;
  EXPECT_GE(delivered.load(), 3 * kCycles / 10);
}

}  // namespace
}  // namespace reliability
