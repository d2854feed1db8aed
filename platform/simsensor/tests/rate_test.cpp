// Rate mode: the sensor's own clock sets the pace, a slow reader gets the newest frame, and a
// stall holds back one update. Bounds are loose on purpose: these run under sanitizers on a
// loaded machine.
#include "openni_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace simsensor_test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Frame k shows user 1 with its torso at x = 10 k + 3 mm, so the frame taken in can be read back.
std::string countingScene(const std::string& name, const std::string& header, int frames,
                          const std::string& extraAtFrame = "", int at = -1) {
  std::string text = "scene 1\n" + header;
  for (int k = 0; k < frames; ++k) {
    text += "frame\n";
    if (k == at) text += extraAtFrame + "\n";
    text += userLine(1, 10.0f * k);
  }
  return writeScene(name, text);
}

int frameShown(Tracker& t) {
  XnPoint3D com{};
  EXPECT_EQ(t.userGenerator.GetCoM(1, com), XN_STATUS_OK);
  return static_cast<int>((com.X - 3) / 10);
}

TEST(Rate, DeliversAboutNUpdatesPerSecond) {
  Tracker t(countingScene("rate50", "rate 50\nloop on\n", 20));
  ASSERT_TRUE(t.ok());
  int updates = 0;
  const auto end = Clock::now() + milliseconds(1000);
  while (Clock::now() < end) {
    ASSERT_EQ(t.update(), XN_STATUS_OK);
    ++updates;
  }
  EXPECT_GE(updates, 25);
  EXPECT_LE(updates, 75);
}

TEST(Rate, ASlowReaderMissesFramesAndGetsTheNewest) {
  Tracker t(countingScene("slow", "rate 50\n", 200));
  ASSERT_TRUE(t.ok());
  ASSERT_EQ(t.update(), XN_STATUS_OK);
  const int first = frameShown(t);
  std::this_thread::sleep_for(milliseconds(400));
  ASSERT_EQ(t.update(), XN_STATUS_OK);
  EXPECT_GE(frameShown(t) - first, 10);  // about 20 frames went by
}

TEST(Rate, AStallDelaysOneUpdate) {
  Tracker t(countingScene("stall", "rate 50\n", 30, "stall 500", 10));
  ASSERT_TRUE(t.ok());
  std::vector<milliseconds> gaps;
  auto last = Clock::now();
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(t.update(), XN_STATUS_OK) << "update " << i;
    const auto now = Clock::now();
    gaps.push_back(std::chrono::duration_cast<milliseconds>(now - last));
    last = now;
  }
  int longGaps = 0;
  for (milliseconds g : gaps) longGaps += g >= milliseconds(250);
  EXPECT_EQ(longGaps, 1);
  EXPECT_GE(*std::max_element(gaps.begin(), gaps.end()), milliseconds(400));
}

TEST(Rate, PastTheEndTheLastFrameKeepsComing) {
  Tracker t(countingScene("end", "rate 100\n", 3));
  ASSERT_TRUE(t.ok());
  for (int i = 0; i < 10; ++i) ASSERT_EQ(t.update(), XN_STATUS_OK) << "update " << i;
  EXPECT_EQ(frameShown(t), 2);
}

}  // namespace
}  // namespace simsensor_test
