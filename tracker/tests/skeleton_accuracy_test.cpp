// The skeleton against known joints: short stretches of the drawn sequences (the simulated sensor's
// noise model on) and the real frames' hand-made marks, each held to the tracker's goals; and the
// measuring tools themselves (which side is which, what counts as hidden, where a mark lies).
#include "tracker/eval/drawn_sequences.h"
#include "tracker/eval/joint_errors.h"
#include "tracker/eval/person_tracking.h"
#include "tracker/eval/real_marks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>

namespace tracker::eval {
namespace {

const std::string kData = TRACKER_SHARED_DATA;
const std::string kDance = kData + "/dance.osceleton";
// Small frames keep the tests quick: the segmenter reduces 320 and 640 pixel frames to the same grid.
constexpr int kWidth = 320, kHeight = 240;
// A person facing the sensor is calibrated within about a second.
constexpr size_t kFramesToFirstSkeleton = 30;

struct Measured {
  size_t listed = 0, tracked = 0;
  JointErrors errors;
};

// Each stretch holds the motion that makes it hard (frames at 30 fps), measured in [measureFrom, end)
// after the tracker has seen the person from runFrom on. The dance's measured stretch is its
// liveliest three seconds: the most travel of hands, elbows and feet per frame in the recording
// (250 mm per frame summed over the six, against 100 mm in its first three seconds); the person is
// calibrated at its calm start, or, in DanceCalibratedWhileDancing, only a second before it.
struct Stretch {
  const char* name;
  DrawnSequence (*make)();
  size_t runFrom, measureFrom, end;
};
const Stretch kStretches[] = {
    {"Dance", [] { return danceSequence(kDance); }, 0, 240, 330},
    {"SmallerDancer", [] { return smallerDancerSequence(kDance); }, 0, 240, 330},
    {"DanceCalibratedWhileDancing", [] { return danceSequence(kDance); }, 180, 240, 330},
    {"Turning", [] { return turningDanceSequence(kDance); }, 0, 150, 330},  // −60° at 6 s, +60° at 10 s
    {"Crouch", crouchSequence, 0, 0, 90},                                   // deepest at 2 s
    {"ArmsAcross", armsAcrossSequence, 0, 0,
     150},  // a hand at the belly from 1.5 s, arms crossed 3.5 to 4.5 s
    {"WalkBehind", walkBehindSequence, 60, 60, 180},  // the walker behind at about 4 s
};

// Each stretch is tracked once per test program, whichever of its tests run.
const Measured& measured(const Stretch& stretch) {
  static std::map<std::string, Measured> done;
  auto found = done.find(stretch.name);
  if (found != done.end()) return found->second;
  Measured& m = done[stretch.name];
  const DrawnSequence s = slice(stretch.make(), stretch.runFrom, stretch.end - stretch.runFrom);
  SequencePlayer player(s, kWidth, kHeight);
  PersonTracking tracking;
  DrawnFrame frame;
  for (size_t f = 0; f < player.frames(); ++f) {
    player.draw(f, frame);
    tracking.process(
        {kWidth, kHeight, frame.depth.data()}, player.camera(),
        frame.personListed ? std::optional<Point3>(frame.truth[index(Joint::Torso)]) : std::nullopt);
    if (!frame.personListed || stretch.runFrom + f < stretch.measureFrom) continue;
    ++m.listed;
    if (!tracking.tracked()) continue;
    ++m.tracked;
    m.errors.add(tracking.skeleton(), frame.truth, frame.visibility);
  }
  return m;
}

// The trunk (head, neck, torso, shoulders, hips: judged by the mean error) or the limbs (elbows,
// hands, knees, feet: judged by the share within 100 mm) of one stretch.
struct GoalCase {
  const Stretch* stretch;
  bool trunk;
};
std::string caseName(const ::testing::TestParamInfo<GoalCase>& info) {
  return std::string(info.param.stretch->name) + (info.param.trunk ? "Trunk" : "Limbs");
}
GoalCase goal(const char* stretch, bool trunk) {
  for (const Stretch& s : kStretches)
    if (std::string(s.name) == stretch) return {&s, trunk};
  throw std::invalid_argument(stretch);
}

class SkeletonGoals : public ::testing::TestWithParam<GoalCase> {};

TEST_P(SkeletonGoals, AreMetThroughTheHardMotion) {
  const Measured& m = measured(*GetParam().stretch);
  ASSERT_GT(m.listed, 0u);
  ASSERT_GT(m.tracked, 0u) << "of " << m.listed << " frames with the person";
  const Stretch& st = *GetParam().stretch;
  // Calibrated before the measuring starts when there was time for it.
  const size_t allowed = st.measureFrom - st.runFrom >= kFramesToFirstSkeleton ? 0 : kFramesToFirstSkeleton;
  EXPECT_GE(m.tracked + allowed, m.listed) << "frames with a skeleton of those with the person";
  for (int j = 0; j < kJoints; ++j) {
    const Joint joint = static_cast<Joint>(j);
    if (isCoreJoint(joint) != GetParam().trunk) continue;
    const ErrorSummary s = m.errors.allSummary(joint);
    EXPECT_TRUE(s.goalMet(joint)) << jointName(joint) << ": mean " << s.mean << " mm, within 100 mm "
                                  << s.within100 * 100 << " % of " << s.count;
  }
}

// Enabled where the fit meets the goals; the rest are measured (and their distances published) by
// tracker-skeleton-accuracy, and move here once the fit meets them.
INSTANTIATE_TEST_SUITE_P(Met, SkeletonGoals,
                         ::testing::Values(goal("Crouch", true), goal("Crouch", false),
                                           goal("ArmsAcross", true)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(DISABLED_NotYetMet, SkeletonGoals,
                         ::testing::Values(goal("Dance", true), goal("Dance", false),
                                           goal("SmallerDancer", true), goal("SmallerDancer", false),
                                           goal("DanceCalibratedWhileDancing", true),
                                           goal("DanceCalibratedWhileDancing", false), goal("Turning", true),
                                           goal("Turning", false), goal("ArmsAcross", false),
                                           goal("WalkBehind", true), goal("WalkBehind", false)),
                         caseName);

// A real frame shown as a still person for a second; its head or its hands against the marks.
struct RealCase {
  const char* frame;
  bool head;
};

class RealFrameMarks : public ::testing::TestWithParam<RealCase> {};

// Each real frame is tracked once per test program, for its head and for its hands.
struct RealTracked {
  DepthFrame frame;
  Camera camera;
  std::optional<Skeleton> skeleton;
};
const RealTracked& realTracked(const std::string& name) {
  static std::map<std::string, RealTracked> done;
  auto found = done.find(name);
  if (found != done.end()) return found->second;
  RealTracked& r = done[name];
  r.frame = readRawDepth(kData + "/depth-frames/depth-data-" + name + ".gz");
  const DepthFrame& f = r.frame;
  r.camera = cameraFromFieldOfView(f.width, f.height, f.horizontalFov, f.verticalFov);
  PersonTracking tracking;
  for (int i = 0; i < 30; ++i) tracking.process({f.width, f.height, f.mm.data()}, r.camera, std::nullopt);
  if (tracking.tracked()) r.skeleton = tracking.skeleton();
  return r;
}

TEST_P(RealFrameMarks, AreWithinTheGoal) {
  static const std::vector<FrameMarks> marks = readFrameMarks(TRACKER_MARKS_FILE);
  const auto m = std::find_if(marks.begin(), marks.end(),
                              [](const FrameMarks& f) { return f.frame == GetParam().frame; });
  ASSERT_NE(m, marks.end());
  const RealTracked& r = realTracked(m->frame);
  ASSERT_TRUE(r.skeleton);
  const struct {
    const std::optional<PixelMark>& mark;
    Joint joint;
    double half, goal;
  } head{m->head, Joint::Head, kHeadHalfThicknessMm, kRealHeadGoalMm},
      hands[] = {{m->leftHand, Joint::LeftHand, kHandHalfThicknessMm, kRealHandGoalMm},
                 {m->rightHand, Joint::RightHand, kHandHalfThicknessMm, kRealHandGoalMm}};
  for (const auto& p : GetParam().head ? std::vector{head} : std::vector{hands[0], hands[1]}) {
    ASSERT_TRUE(p.mark);
    const std::optional<Point3> truth = markedPoint(r.frame, r.camera, *p.mark, p.half);
    ASSERT_TRUE(truth);
    EXPECT_LE(distanceMm((*r.skeleton)[p.joint].position, *truth), p.goal) << jointName(p.joint);
  }
}

std::string realName(const ::testing::TestParamInfo<RealCase>& info) {
  return std::string("Frame") + info.param.frame + (info.param.head ? "Head" : "Hands");
}

INSTANTIATE_TEST_SUITE_P(Met, RealFrameMarks,
                         ::testing::Values(RealCase{"1028894671", true}, RealCase{"1028894671", false},
                                           RealCase{"1038901490", true}, RealCase{"1045879925", true},
                                           RealCase{"1045879925", false}, RealCase{"1058893191", true},
                                           RealCase{"1058893191", false}, RealCase{"1064898470", true},
                                           RealCase{"1070905432", true}, RealCase{"1070905432", false},
                                           RealCase{"1234568668", true}, RealCase{"1234568668", false},
                                           RealCase{"82823944", true}, RealCase{"82823944", false}),
                         realName);
INSTANTIATE_TEST_SUITE_P(DISABLED_NotYetMet, RealFrameMarks,
                         ::testing::Values(RealCase{"1038901490", false}, RealCase{"1064898470", false}),
                         realName);

// The body model names sides anatomically, the tracker as pictured: facing the sensor, the truth's
// Left joints must lie at smaller X in both kinds of sequence.
TEST(SkeletonTruth, LeftJointsLieOnThePicturesLeftForBothNamings) {
  for (const DrawnSequence& s : {danceSequence(kDance), crouchSequence()}) {
    SCOPED_TRACE(s.name);
    SequencePlayer player(s, kWidth, kHeight);
    DrawnFrame frame;
    player.draw(0, frame);
    ASSERT_TRUE(frame.personListed);
    for (auto [left, right] :
         {std::pair{Joint::LeftShoulder, Joint::RightShoulder}, {Joint::LeftHip, Joint::RightHip}})
      EXPECT_LT(frame.truth[index(left)].x, frame.truth[index(right)].x) << jointName(left);
    // The drawn parts are named the same way: each Left part's pixels lie left of its Right twin's.
    using P = simsensor::BodyPart;
    const auto meanColumn = [&](P part) {
      double sum = 0;
      size_t n = 0;
      for (size_t i = 0; i < frame.parts.size(); ++i)
        if (frame.parts[i] == part) sum += static_cast<double>(i % kWidth), ++n;
      return n > 0 ? sum / static_cast<double>(n) : -1.0;
    };
    for (auto [left, right] : {std::pair{P::LeftUpperArm, P::RightUpperArm},
                               {P::LeftForearm, P::RightForearm},
                               {P::LeftThigh, P::RightThigh},
                               {P::LeftShin, P::RightShin}}) {
      const double l = meanColumn(left), r = meanColumn(right);
      EXPECT_GE(l, 0) << "part " << static_cast<int>(left) << " drawn";
      EXPECT_LT(l, r) << "part " << static_cast<int>(left);
    }
  }
}

// What counts as hidden: a forearm across the body hides the torso joint at times; the feet of a person 2 m
// from a sensor 1 m above the floor are below the picture; the person's own chest does not hide it.
TEST(SkeletonTruth, JointsBehindAnArmOrBelowThePictureAreNotSeen) {
  DrawnFrame frame;
  const DrawnSequence arms = armsAcrossSequence();
  SequencePlayer armsPlayer(arms, kWidth, kHeight);
  armsPlayer.draw(0, frame);  // arms hanging
  for (int j = 0; j < kJoints; ++j)
    EXPECT_EQ(frame.visibility[j], Visibility::Seen) << jointName(static_cast<Joint>(j));
  size_t torsoHidden = 0;
  for (size_t f = 30; f < 150; f += 5) {  // a forearm across the body
    armsPlayer.draw(f, frame);
    torsoHidden += frame.visibility[index(Joint::Torso)] == Visibility::Hidden;
    EXPECT_EQ(frame.visibility[index(Joint::Head)], Visibility::Seen);
  }
  EXPECT_GT(torsoHidden, 0u);

  const DrawnSequence walk = walkBehindSequence();
  SequencePlayer walkPlayer(walk, kWidth, kHeight);
  walkPlayer.draw(0, frame);
  EXPECT_EQ(frame.visibility[index(Joint::LeftFoot)], Visibility::OutOfPicture);
  EXPECT_EQ(frame.visibility[index(Joint::Neck)], Visibility::Seen);
}

// A smaller build is smaller: the scaled dancer's head is lower by the scale, its feet stay on the floor.
TEST(SkeletonTruth, TheSmallerDancerIsScaledAboutTheFloor) {
  const DrawnSequence big = danceSequence(kDance), small = smallerDancerSequence(kDance, 0.8, 0.75);
  const float floorY = *big.scene.floorY;
  const auto& a = big.scene.frames[0].users[0].joints;
  const auto& b = small.scene.frames[0].users[0].joints;
  EXPECT_NEAR(b[0].y - floorY, 0.8 * (a[0].y - floorY), 0.5);  // head above the floor
  EXPECT_EQ(small.girth, 0.75);
  EXPECT_EQ(*small.scene.floorY, floorY);
}

// A mark's 3D point lies on its pixel's ray, half the part's thickness behind the depth seen there,
// and a mark on a hole takes the depth around it.
TEST(RealMarks, AMarkIsPushedBackAlongItsRay) {
  DepthFrame f;
  f.width = 64, f.height = 48;
  f.mm.assign(static_cast<size_t>(f.width) * f.height, 1200);
  f.mm[static_cast<size_t>(10) * f.width + 50] = 0;  // a hole under the mark
  const Camera camera = cameraFromFieldOfView(f.width, f.height, f.horizontalFov, f.verticalFov);
  const PixelMark mark{50, 10};
  const std::optional<Point3> surface = markedPoint(f, camera, mark, 0);
  const std::optional<Point3> inside = markedPoint(f, camera, mark, 95);
  ASSERT_TRUE(surface && inside);
  EXPECT_FLOAT_EQ(surface->z, 1200.0f);
  EXPECT_NEAR(distanceMm(*surface, *inside), 95.0, 1e-3);
  EXPECT_NEAR(surface->x / surface->z, inside->x / inside->z, 1e-6);  // the same ray
  EXPECT_NEAR(surface->x / surface->z, (50 - 32) / camera.fx, 1e-6);
  f.mm.assign(f.mm.size(), 0);
  EXPECT_FALSE(markedPoint(f, camera, mark, 95));
}

TEST(RealMarks, TheMarksFileNamesEveryRealFrameWithHeadAndBothHands) {
  const std::vector<FrameMarks> marks = readFrameMarks(TRACKER_MARKS_FILE);
  ASSERT_EQ(marks.size(), 8u);
  for (const FrameMarks& m : marks) {
    SCOPED_TRACE(m.frame);
    const DepthFrame f = readRawDepth(kData + "/depth-frames/depth-data-" + m.frame + ".gz");
    const Camera camera = cameraFromFieldOfView(f.width, f.height, f.horizontalFov, f.verticalFov);
    for (const auto& mark : {m.head, m.leftHand, m.rightHand}) {
      ASSERT_TRUE(mark);
      const std::optional<Point3> p = markedPoint(f, camera, *mark, 0);
      ASSERT_TRUE(p);
      EXPECT_GT(p->z, 600);  // on the person (1.2-1.4 m, hands nearer), not on the removed background
      EXPECT_LT(p->z, 2000);
    }
    EXPECT_LT(m.leftHand->x, m.rightHand->x);
  }
}

TEST(JointErrorSummary, MeanMedianAndShareWithin100Mm) {
  const ErrorSummary s = summarise({10, 30, 120, 20});
  EXPECT_EQ(s.count, 4u);
  EXPECT_DOUBLE_EQ(s.mean, 45);
  EXPECT_DOUBLE_EQ(s.median, 25);  // between the middle two
  EXPECT_DOUBLE_EQ(s.within100, 0.75);
  EXPECT_DOUBLE_EQ(summarise({5, 100, 101}).median, 100);
  EXPECT_DOUBLE_EQ(summarise({5, 100, 101}).within100, 2.0 / 3);  // 100 mm itself is within
  EXPECT_TRUE(summarise({}).goalMet(Joint::Head));
  EXPECT_FALSE(summarise({61}).goalMet(Joint::Head));
  EXPECT_TRUE(summarise({60}).goalMet(Joint::Neck));
  EXPECT_TRUE(summarise(std::vector<float>(85, 50.f)).goalMet(Joint::LeftHand));
}

}  // namespace
}  // namespace tracker::eval
