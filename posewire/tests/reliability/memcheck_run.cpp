// A short end-to-end run for valgrind memcheck: a host starts tracking through the exported
// functions, takes frames from the simulated sensor, stops, and does it once more (the second run
// replaces the first run's user generator node). Exits 0 when both runs delivered frames.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "posewire.h"
#include "test_support/temp_file.h"

namespace {

// A standing person 2.25 m away whose arms move a little every frame; loops for ever.
std::string Scene() {
  std::string text = "scene 1\nrate lockstep\nloop on\n";
  for (int k = 0; k < 30; ++k) {
    text += "frame\nuser 1";
    for (int j = 1; j <= 24; ++j) {
      const int x = 100 + 41 * j + (j >= 6 && j <= 15 ? 15 * (k % 10) : 0);
      text +=
          " " + std::to_string(x) + " " + std::to_string(1500 - 53 * j) + " " + std::to_string(2250 + 11 * j);
    }
    text += "\n";
  }
  return text;
}

int Run(int wanted) {
  pwKinectInit();
  SkeletonJoint joints[SKELETON_JOINT_COUNT];
  int received = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (received < wanted && std::chrono::steady_clock::now() < deadline) {
    if (pwKinectCopySkeletonData(joints) == 0) ++received;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  pwKinectUnInit();
  return received;
}

}  // namespace

int main() {
  const std::string path = test_support::WriteTempFile(Scene(), "posewire-memcheck");
  setenv("SIMSENSOR_SCENE", path.c_str(), 1);

  const int first = Run(20);
  const int second = Run(20);
  std::remove(path.c_str());
  std::printf("frames received: %d, then %d\n", first, second);
  return first >= 20 && second >= 20 ? 0 : 1;
}
