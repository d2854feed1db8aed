// The tracker on the real recordings without marks (eval/unmarked_measure.h), held to the figures
// it reaches today, so that they never get worse (docs/performance.md has them beside their goals,
// which are far off in the office session): the office session (empty room, then one person close
// to the sensor) and user_new.oni. Also the measure itself: when a joint counts as on the person.
#include "tracker/eval/unmarked_measure.h"
#include "tracker/src/oni_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace tracker::eval {
namespace {

double share(size_t part, size_t whole) {
  return whole ? static_cast<double>(part) / static_cast<double>(whole) : 0;
}

// A flat wall 1000 mm away fills a small picture; a joint on it must lie inside the body behind it.
TEST(UnmarkedMeasure, AJointIsOnThePersonWhenTheSurfaceLiesJustInFrontOfIt) {
  const int w = 40, h = 30;
  std::vector<uint16_t> mm(w * h, 1000);
  const Camera camera = cameraFromFieldOfView(w, h, 1.0, 0.8);
  const DepthView view{w, h, mm.data()};
  const struct {
    float z;
    bool on;
  } cases[] = {
      {1000, true},   // on the surface
      {1139, true},   // the surface 139 mm in front
      {1259, true},   // the surface 259 mm in front
      {1261, false},  // deeper than a body
      {859, false},   // 141 mm in front of the surface: in the air
      {861, true},
  };
  for (const auto& c : cases) EXPECT_EQ(jointOnPerson({0, 0, c.z}, view, camera), c.on) << c.z;
  // Outside the picture, or where nothing is measured, a joint is on nobody.
  EXPECT_FALSE(jointOnPerson({5000, 0, 1000}, view, camera));
  std::fill(mm.begin(), mm.end(), 0);
  EXPECT_FALSE(jointOnPerson({0, 0, 1000}, view, camera));
}

TEST(UnmarkedPins, TheOfficeSession) {
  const RecordingFacts facts = fakenectSessionFacts();
  const UnmarkedFigures r = measureUnmarked(readOniDepth(TRACKER_FAKENECT_SESSION), facts, keptBodyParts());
  std::printf("%s", formatUnmarked(facts, r).c_str());
  EXPECT_EQ(r.emptyFrames, 60u);
  EXPECT_LE(r.emptyFramesWithUser, 31u) << "more of the empty office taken for a person";
  EXPECT_GE(share(r.personFramesOneUser, r.personFrames), 0.53);
}

TEST(UnmarkedPins, UserNew) {
  const RecordingFacts facts = userNewFacts();
  const UnmarkedFigures r =
      measureUnmarked(readOniDepth(std::string(TRACKER_TEST_DATA) + "/user_new.oni"), facts, keptBodyParts());
  std::printf("%s", formatUnmarked(facts, r).c_str());
  EXPECT_GE(share(r.personFramesOneUser, r.personFrames), 0.97);
  EXPECT_GE(share(r.personFramesSkeleton, r.personFrames), 0.88);
  EXPECT_GE(share(r.framesEveryJointOn, r.personFramesSkeleton), 0.12);
}

}  // namespace
}  // namespace tracker::eval
