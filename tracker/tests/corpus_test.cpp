// The drawn corpus: its split into tuning and held-out sets, the held-out figures pinned per motion
// family (a change that makes a family worse than its recorded figures fails here; an improvement
// records the new figures in tracker/eval/pinned_figures.txt in the same commit), and who counts as
// a user: nobody in a room of furniture, a person standing still from the first frame, a small child
// sitting at a desk, someone stepping out from behind a smaller person.
#include "tracker/eval/corpus_measure.h"
#include "tracker/eval/drawn_sequences.h"
#include "tracker/eval/person_tracking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

namespace tracker::eval {
namespace {

const std::string kDance = std::string(TRACKER_TEST_DATA) + "/dance.osceleton";
// Worse than the recorded figures by more than this fails: the mean error, and the shares of frames
// with a skeleton and of joints within 100 mm.
constexpr double kMeanMarginMm = 10;
constexpr double kShareMargin = 0.03;
constexpr double kPi = 3.14159265358979323846;

const BodyShape& shapeNamed(const std::vector<BodyShape>& shapes, const char* name) {
  return *std::find_if(shapes.begin(), shapes.end(), [&](const BodyShape& b) { return b.name == name; });
}

// The count figures of a scene built in a test, measured as a group sequence at the pinned size.
SequenceFigures measureScene(const DrawnSequence& d) {
  CorpusSequence c;
  c.drawn = d;
  c.family = Family::Group;
  MeasureOptions m;
  m.width = kPinnedWidth, m.height = kPinnedHeight;
  return measureSequence(c, m);
}

TEST(CorpusSplit, HeldOutShapesCoverEveryHeightAndGirthAndNeverAppearInTuning) {
  const std::vector<BodyShape> shapes = bodyShapes();
  ASSERT_EQ(shapes.size(), static_cast<size_t>(kBodyShapes));
  std::set<int> heldOutHeights, heldOutGirths;
  double shortest = 1e9, tallest = 0, slimmest = 1e9, heaviest = 0;
  for (const BodyShape& s : shapes) {
    shortest = std::min(shortest, s.heightMm), tallest = std::max(tallest, s.heightMm);
    slimmest = std::min(slimmest, s.waistCm), heaviest = std::max(heaviest, s.waistCm);
    if (s.heldOut) heldOutHeights.insert(s.number % 8), heldOutGirths.insert(s.number / 8);
  }
  EXPECT_EQ(heldOutHeights.size(), 8u);
  EXPECT_EQ(heldOutGirths.size(), 4u);
  EXPECT_LT(shortest, 1200);
  EXPECT_GT(tallest, 1900);
  EXPECT_LT(slimmest, 65);
  EXPECT_GT(heaviest, 125);

  std::set<uint32_t> tuningSeeds;
  for (const CorpusSequence& c : corpus(CorpusSet::Tuning, shapes, kDance, 1)) {
    EXPECT_FALSE(c.shape->heldOut) << c.drawn.name;
    EXPECT_LT(c.variant, 2) << c.drawn.name;
    tuningSeeds.insert(c.seed);
    tuningSeeds.insert(c.drawn.scene.noiseSeed);
  }
  std::set<std::string> names;
  for (const CorpusSequence& c : corpus(CorpusSet::HeldOut, shapes, kDance, 1)) {
    EXPECT_TRUE(c.shape->heldOut) << c.drawn.name;
    EXPECT_GE(c.variant, 2) << c.drawn.name;
    EXPECT_EQ(tuningSeeds.count(c.seed), 0u) << c.drawn.name;
    EXPECT_EQ(tuningSeeds.count(c.drawn.scene.noiseSeed), 0u) << c.drawn.name;
    EXPECT_TRUE(names.insert(c.drawn.name).second) << "two sequences named " << c.drawn.name;
  }
}

TEST(CorpusScenes, EveryoneWalksInFrontOfTheBackWall) {
  // Someone drawn half inside the wall shows as a bump on it: in view for the measure, yet no
  // tracker could find them. A body reaches about 150 mm behind its joints.
  constexpr float kBodyBehindJointsMm = 150;
  const std::vector<BodyShape> shapes = bodyShapes();
  for (CorpusSet set : {CorpusSet::Tuning, CorpusSet::HeldOut})
    for (const CorpusSequence& c : corpus(set, shapes, kDance)) {
      if (!c.drawn.scene.wallZ) continue;
      float farthest = 0;
      for (const simsensor::SceneFrame& f : c.drawn.scene.frames)
        for (const simsensor::SceneUser& u : f.users)
          for (const simsensor::Position& j : u.joints) farthest = std::max(farthest, j.z);
      EXPECT_LT(farthest + kBodyBehindJointsMm, *c.drawn.scene.wallZ) << c.drawn.name;
    }
}

TEST(CorpusPins, FileFormat) {
  Pins pins{};
  std::string error;
  std::string all;
  for (int f = 0; f < kFamilies; ++f)
    all += std::string(familyName(static_cast<Family>(f))) + " 95 100.5 80\n";
  ASSERT_TRUE(parsePins("# comment\n\n" + all, pins, error)) << error;
  EXPECT_EQ(pins[3].tracked, 0.95);
  EXPECT_EQ(pins[3].meanMm, 100.5);
  EXPECT_EQ(pins[3].within100, 0.8);
  Pins back{};
  ASSERT_TRUE(parsePins(formatPins(pins), back, error)) << error;
  EXPECT_EQ(back[7].meanMm, pins[7].meanMm);

  const struct {
    std::string text, problem;
  } bad[] = {
      {all.substr(all.find('\n') + 1), "no figures for family 'standing'"},
      {all + "dancing 1 2 3\n", "no family 'dancing'"},
      {all + "desk 1 2 3 4\n", "expected NAME TRACKED_PERCENT MEAN_MM WITHIN100_PERCENT"},
      {all + "desk 1 2\n", "expected NAME TRACKED_PERCENT MEAN_MM WITHIN100_PERCENT"},
  };
  for (const auto& b : bad) {
    EXPECT_FALSE(parsePins(b.text, pins, error)) << b.problem;
    EXPECT_NE(error.find(b.problem), std::string::npos) << error;
  }
}

TEST(CorpusPins, EachFamilyHoldsItsRecordedFigures) {
  std::ifstream in(TRACKER_PINS_FILE);
  ASSERT_TRUE(in) << TRACKER_PINS_FILE;
  std::stringstream text;
  text << in.rdbuf();
  Pins pinned{};
  std::string error;
  ASSERT_TRUE(parsePins(text.str(), pinned, error)) << error;

  std::vector<SequenceFigures> results;
  MeasureOptions m;
  m.width = kPinnedWidth, m.height = kPinnedHeight;
  const std::vector<BodyShape> shapes = bodyShapes();
  for (const CorpusSequence& c : pinnedSubset(corpus(CorpusSet::HeldOut, shapes, kDance)))
    results.push_back(measureSequence(c, m));
  const Pins now = familyFigures(results);
  for (int f = 0; f < kFamilies; ++f) {
    const char* name = familyName(static_cast<Family>(f));
    EXPECT_GE(now[f].tracked, pinned[f].tracked - kShareMargin) << name;
    if (pinned[f].tracked == 0) continue;  // no error figures to hold yet
    EXPECT_LE(now[f].meanMm, pinned[f].meanMm + kMeanMarginMm) << name;
    EXPECT_GE(now[f].within100, pinned[f].within100 - kShareMargin) << name;
  }
  std::printf("measured now:\n%s", formatPins(now).c_str());
}

TEST(WhoIsAUser, NobodyInRoomsOfFurnitureWithOrWithoutNoise) {
  MeasureOptions m;
  m.width = kPinnedWidth, m.height = kPinnedHeight;
  m.maxFrames = 90;
  for (const DrawnSequence& room : emptyRooms(m.maxFrames)) {
    const RoomFigures r = measureRoom(room, m);
    EXPECT_EQ(r.framesWithUser, 0u) << room.name << ": largest user " << r.largestUserPixels << " pixels";
  }
}

TEST(WhoIsAUser, APersonStandingStillFromTheFirstFrameIsFoundWithinThreeSeconds) {
  constexpr size_t kThreeSeconds = 90;
  const std::vector<BodyShape> shapes = bodyShapes();
  // The smallest, the heaviest and one in a coat, each standing perfectly still.
  for (int number : {0, 31, 4}) {
    const BodyShape& shape = shapes[static_cast<size_t>(number)];
    DrawnSequence d;
    d.name = shape.name;
    d.scene.depthOnly = true;
    d.scene.floorY = -1000;
    d.scene.wallZ = 4500;
    d.looks[1] = shape.look;
    simsensor::BodyPose pose;
    pose.z = 2600;
    d.scene.frames.assign(kThreeSeconds, {});
    for (simsensor::SceneFrame& f : d.scene.frames)
      f.users.push_back({1, simsensor::bodyJoints(shape.build, pose, *d.scene.floorY)});
    SequencePlayer player(d, kPinnedWidth, kPinnedHeight);
    PersonTracking tracking;
    DrawnFrame frame;
    bool found = false;
    for (size_t f = 0; f < kThreeSeconds && !found; ++f) {
      player.draw(f, frame);
      tracking.process({kPinnedWidth, kPinnedHeight, frame.depth.data()}, player.camera(), std::nullopt);
      found = !tracking.segmenter().users().empty();
    }
    EXPECT_TRUE(found) << shape.name;
  }
}

TEST(WhoIsAUser, SomeoneWalkingThroughThePictureIsOneUserWhileInView) {
  // Walking sideways, a person coming in first shows a thin, flat sliver of their front with half
  // a head; going out, they break into pieces at the picture's side.
  const std::vector<BodyShape> shapes = bodyShapes();
  constexpr double kSpeedMmPerFrame = 30;  // 0.9 m/s
  struct View {
    double z, sensorHeight, tiltDeg;  // mm, mm, degrees down
  };
  for (const char* name : {"s09-1.23m-81cm", "s18-1.36m-102cm-coat", "s21-1.77m-107cm"})
    for (const View& v : {View{2600, 1000, 0}, View{3200, 1800, 15}})
      for (const double side : {-1.0, 1.0}) {
        const BodyShape& shape = shapeNamed(shapes, name);
        SCOPED_TRACE(::testing::Message()
                     << name << " at " << v.z << " mm, sensor " << v.sensorHeight << " mm high"
                     << (side < 0 ? ", coming in at the left" : ", at the right"));
        DrawnSequence d;
        d.scene.depthOnly = true;
        d.scene.floorY = -v.sensorHeight;
        d.scene.tiltDeg = v.tiltDeg;
        d.scene.wallZ = 5000;
        d.looks[1] = shape.look;
        // A second of the empty room, then the walk from beyond one side to beyond the other.
        const double from = side * (v.z * std::tan(simsensor::kHorizontalFov / 2) + 500);
        const size_t walk = static_cast<size_t>(2 * std::fabs(from) / kSpeedMmPerFrame), still = 30;
        d.scene.frames.assign(still + walk, {});
        for (size_t f = still; f < d.scene.frames.size(); ++f) {
          simsensor::BodyPose pose;
          pose.x = from * (1 - 2 * static_cast<double>(f - still) / static_cast<double>(walk));
          pose.z = v.z;
          pose.heading = -side * kPi / 2;
          d.scene.frames[f].users.push_back({1, simsensor::bodyJoints(shape.build, pose, *d.scene.floorY)});
        }
        const SequenceFigures r = measureScene(d);
        EXPECT_LE(r.countedFrames - r.rightCount, 1u)
            << "wrong in " << r.countedFrames - r.rightCount << " of " << r.countedFrames << " frames";
        EXPECT_EQ(r.idSwitches, 0);
      }
}

TEST(WhoIsAUser, SomeoneGoingOutAtThePictureSideLeavesNoNewUserBehind) {
  // A tuning sequence: two side by side, one walks out at the right from 4 s while a third comes
  // in behind; the last pieces of the one going out are theirs, never someone new.
  const std::vector<BodyShape> shapes = bodyShapes();
  const std::vector<CorpusSequence> tuning = corpus(CorpusSet::Tuning, shapes, kDance, 6.5);
  const auto c = std::find_if(tuning.begin(), tuning.end(), [](const CorpusSequence& s) {
    return s.drawn.name == "group-1-s11-1.46m-86cm-coat";
  });
  ASSERT_NE(c, tuning.end());
  constexpr size_t kAllIn = 150;  // frames: everyone who comes in has come in by now
  SequencePlayer player(c->drawn, 640, 480);
  PersonTracking tracking;
  DrawnFrame frame;
  std::set<uint32_t> before, after;
  for (size_t f = 0; f < player.frames(); ++f) {
    player.draw(f, frame);
    tracking.process({640, 480, frame.depth.data()}, player.camera(), std::nullopt);
    for (const TrackedUser& u : tracking.segmenter().users())
      if (!before.count(u.id)) (f < kAllIn ? before : after).insert(u.id);
  }
  EXPECT_TRUE(after.empty()) << after.size() << " new users after everyone came in";
}

TEST(WhoIsAUser, ASmallChildSittingAtADeskIsAUser) {
  // Seated, a child's head is lower than anything a standing person's top can be.
  const std::vector<BodyShape> shapes = bodyShapes();
  MeasureOptions m;
  m.width = kPinnedWidth, m.height = kPinnedHeight;
  m.maxFrames = 60;
  size_t measured = 0;
  for (const CorpusSequence& c : corpus(CorpusSet::Tuning, shapes, kDance)) {
    if (c.family != Family::Desk || c.shape->heightMm > 1300) continue;
    const SequenceFigures r = measureSequence(c, m);
    EXPECT_GE(r.personIsUser * 100, r.personInView * 95) << r.name;
    ++measured;
  }
  EXPECT_GT(measured, 0u);
}

TEST(WhoIsAUser, SomeoneStandingBehindASmallerPersonAndSteppingUpBesideThemAreTwoUsers) {
  const std::vector<BodyShape> shapes = bodyShapes();
  const BodyShape& small = shapeNamed(shapes, "s09-1.23m-81cm");
  const BodyShape& broad = shapeNamed(shapes, "s20-1.63m-115cm");
  constexpr size_t kFrames = 180;
  constexpr double kBesideMm = 560;  // across from the smaller one, shoulder to shoulder
  struct Case {
    double sensorHeight, frontZ;  // mm
  };
  for (const Case& k : {Case{700, 2000}, Case{1000, 2600}, Case{1600, 2600}, Case{1300, 3200}}) {
    SCOPED_TRACE(::testing::Message() << "sensor " << k.sensorHeight << " mm high, front " << k.frontZ);
    DrawnSequence d;
    d.name = "behind";
    d.scene.depthOnly = true;
    d.scene.floorY = -k.sensorHeight;
    d.scene.wallZ = 5500;
    d.looks[1] = small.look;
    d.looks[2] = broad.look;
    d.scene.frames.assign(kFrames, {});
    for (size_t f = 0; f < kFrames; ++f) {
      const double a = std::clamp((static_cast<double>(f) - 60) / 75, 0.0, 1.0), e = a * a * (3 - 2 * a);
      simsensor::BodyPose front, behind;
      front.z = k.frontZ;
      behind.x = 60 + kBesideMm * e;
      behind.z = k.frontZ + 1000 * (1 - e);
      d.scene.frames[f].users.push_back({1, simsensor::bodyJoints(small.build, front, *d.scene.floorY)});
      d.scene.frames[f].users.push_back({2, simsensor::bodyJoints(broad.build, behind, *d.scene.floorY)});
    }
    const SequenceFigures r = measureScene(d);
    EXPECT_GE(r.rightCount * 100, r.countedFrames * 99) << r.rightCount << " of " << r.countedFrames;
    EXPECT_EQ(r.idSwitches, 0);
  }
}

// A person standing still from the first frame has no background known behind them: a part of the
// body the arms uncover (the belly behind a hand, the chest behind crossed arms) lies well behind
// where the user was, yet is the body, not the room.
TEST(WhoIsAUser, ThePartsOfTheBodyTheArmsUncoverStayTheUsers) {
  const DrawnSequence d = armsAcrossSequence();
  SequencePlayer player(d, kPinnedWidth, kPinnedHeight);
  PersonTracking tracking;
  DrawnFrame frame;
  double worst = 1;
  size_t worstFrame = 0;
  for (size_t f = 0; f < player.frames(); ++f) {
    player.draw(f, frame);
    tracking.process({kPinnedWidth, kPinnedHeight, frame.depth.data()}, player.camera(), std::nullopt);
    if (tracking.segmenter().users().size() != 1) continue;
    const uint16_t user = static_cast<uint16_t>(tracking.segmenter().users()[0].id);
    size_t shown = 0, labelled = 0;
    for (size_t i = 0; i < frame.labels.size(); ++i) {
      if (frame.labels[i] != 1 || frame.depth[i] == 0) continue;
      ++shown;
      labelled += tracking.labels()[i] == user;
    }
    const double share = static_cast<double>(labelled) / static_cast<double>(std::max<size_t>(shown, 1));
    if (share < worst) worst = share, worstFrame = f;
  }
  std::printf("worst share %.3f at frame %zu\n", worst, worstFrame);
  EXPECT_GE(worst, 0.9) << "frame " << worstFrame;
}

}  // namespace
}  // namespace tracker::eval
