// Real depth from structured-light sensors (testdata/).
#include "tracker/src/depth_files.h"
#include "tracker/src/oni_reader.h"
#include "tracker/src/segmenter.h"

#include <gtest/gtest.h>

#include <string>

namespace tracker {
namespace {

// Root folder for both tests' recordings; TRACKER_SHARED_DATA has to be defined when this is
// compiled.
const std::string kData = TRACKER_SHARED_DATA;

struct Result {
  std::vector<uint16_t> labels;
  std::vector<UserChange> changes;
};

// The caller owns the segmenter, so its users carry over from call to call, while each Result
// starts empty and its changes belong to this frame alone.
Result segment(Segmenter& seg, const DepthFrame& f) {
  Result r;
  seg.process({f.width, f.height, f.mm.data()},
              cameraFromFieldOfView(f.width, f.height, f.horizontalFov, f.verticalFov), r.labels, r.changes);
  return r;
}

TEST(RealFrames, EachUpperBodyIsOneUserAndTheSecondPersonIsAnother) {
  const struct {
    const char* file;
    size_t users;
  } cases[] = {
      {"depth-data-1028894671", 1}, {"depth-data-1038901490", 1}, {"depth-data-1045879925", 1},
      {"depth-data-1058893191", 1}, {"depth-data-1064898470", 1}, {"depth-data-1070905432", 1},
      {"depth-data-1234568668", 1}, {"depth-data-82823944", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const DepthFrame frame = readRawDepth(kData + "/depth-frames/" + c.file + ".gz");
    // A new segmenter per file: each frame must yield its users with nothing learned from the one
    // before.
    Segmenter seg;
    const Result r = segment(seg, frame);
    EXPECT_EQ(seg.users().size(), c.users);
    // Most of what the sensor saw is a person here (the background was cut away when recorded).
    size_t valid = 0, labelled = 0;
    for (size_t i = 0; i < frame.mm.size(); ++i) {
      valid += frame.mm[i] != 0;
      labelled += r.labels[i] != 0;
    }
    // In whole numbers: with 1000 valid pixels, at least 801 must be labelled. A frame with no
    // depth at all fails too, since 0 > 0 is false.
    EXPECT_GT(labelled, valid * 8 / 10);
  }
}

TEST(RealRecording, ThePersonRisingNearTheWallIsOneUserThatCoversThePersonAndNotTheWall) {
  const std::vector<DepthFrame> frames = readOniDepth(kData + "/user_new.oni");
  ASSERT_EQ(frames.size(), 16u);
  Segmenter seg;
  // Outlives the loop because the hand-marked pixels are checked against the last frame's labels.
  Result r;
  size_t newUsers = 0;
  for (const DepthFrame& f : frames) {
    r = segment(seg, f);
    // Summed over all frames, so a user dropped and found again under a new id would show here
    // even if every frame had one user.
    for (const UserChange& c : r.changes) newUsers += c.event == UserEvent::New;
    EXPECT_EQ(seg.users().size(), 1u);
  }
  EXPECT_EQ(newUsers, 1u);
  // Pixels marked by hand on the last frame (x, y in the 640 × 480 map).
  const int person[][2] = {{290, 110}, {300, 300}, {380, 420}, {250, 450}, {230, 230}};
  const int wall[][2] = {{100, 250}, {550, 150}, {520, 420}, {150, 40}, {25, 150}, {470, 60}};
  const DepthFrame& last = frames.back();
  for (const auto& p : person) {
    // Row-major index: {290, 110} at width 640 gives 110 * 640 + 290 = 70690.
    const size_t i = static_cast<size_t>(p[1]) * last.width + p[0];
    ASSERT_NE(last.mm[i], 0) << p[0] << "," << p[1];
    EXPECT_NE(r.labels[i], 0) << "person pixel " << p[0] << "," << p[1];
  }
  for (const auto& p : wall) {
    const size_t i = static_cast<size_t>(p[1]) * last.width + p[0];
    // A pixel without depth could pass the zero-label check below without showing any wall.
    ASSERT_NE(last.mm[i], 0) << p[0] << "," << p[1];
    EXPECT_EQ(r.labels[i], 0) << "wall pixel " << p[0] << "," << p[1];
  }
}

}  // namespace
}  // namespace tracker
