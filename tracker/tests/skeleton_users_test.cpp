// Each user's skeleton state: calibration requested, running, succeeding, failing, retried,
// aborted and reset; tracking; profiles; smoothing; saved calibrations. A drawn person segmented
// frame by frame where the calibration has to see a body; hand-made grids where it must fail.
#include "tracker/src/calibration_file.h"
#include "tracker/tests/drawn_scene.h"
#include "tracker/src/segmenter.h"
#include "tracker/src/skeleton_users.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <limits>

namespace tracker {
namespace {

using Kind = SkeletonEvent::Kind;
using testing::DrawnScene;

constexpr CalibrationSettings kDefaultCalibration;

// A person standing in a room with the arms held out, drawn and segmented one frame at a time.
// (The drawn person's solids calibrate with the arms out; with them hanging, the shoulder line of
// a sphere on a cylinder is not found.)
struct Room {
  Segmenter segmenter;
  std::vector<uint16_t> depth, truth, labels;
  std::vector<UserChange> changes;

  // One frame with the person's feet at (x, z) mm.
  void draw(double x = 0, double z = 2500) {
    DrawnScene scene;
    scene.sensorHeight = 1100;
    scene.pitch = 0.12;
    scene.backWall = 5000;
    scene.person(1, x, z, 1750, true);
    scene.draw(320, 240, depth, truth);
    const Camera camera = scene.camera(320, 240);
    segmenter.process({320, 240, depth.data()}, camera, labels, changes);
  }
  SegmentedFrame frame() const {
    return {segmenter.grid(), segmenter.userCells(), segmenter.floor() ? &*segmenter.floor() : nullptr,
            segmenter.users()};
  }
  uint32_t user() const { return segmenter.users().empty() ? 0 : segmenter.users().front().id; }
};

// A hand-made frame: a grid of `width` × `height` cells at 2.5 m, with user 1 filling the cells
// [x0, x1) × [y0, y1) (none when the block is empty), listed as a user either way.
struct BlockFrame {
  DepthGrid grid;
  std::vector<uint32_t> cells;
  std::vector<TrackedUser> users;

  BlockFrame(int x0, int y0, int x1, int y1, int width = 40, int height = 30) {
    grid.width = width;
    grid.height = height;
    grid.step = 8;
    grid.mm.assign(static_cast<size_t>(width) * height, 2500);
    for (int gx = 0; gx < width; ++gx) grid.colFactor.push_back((gx - width / 2) * 0.0134f);
    for (int gy = 0; gy < height; ++gy) grid.rowFactor.push_back((height / 2 - gy) * 0.0134f);
    grid.cellSizePerMm = 0.0134f;
    cells.assign(grid.mm.size(), 0);
    for (int gy = y0; gy < y1; ++gy)
      for (int gx = x0; gx < x1; ++gx) cells[static_cast<size_t>(gy) * width + gx] = 1;
    TrackedUser u;
    u.id = 1;
    u.missedFrames = x1 > x0 && y1 > y0 ? 0 : 1;
    users.push_back(u);
  }
  SegmentedFrame frame() const { return {grid, cells, nullptr, users}; }
};

std::vector<SkeletonEvent> completions(const std::vector<SkeletonEvent>& events) {
  std::vector<SkeletonEvent> out;
  for (const SkeletonEvent& e : events)
    if (e.kind == Kind::CalibrationComplete) out.push_back(e);
  return out;
}

// Updates until a completion comes (at most `limit` updates, drawing the person each time when
// `room` is given); returns it, or an empty optional.
std::optional<SkeletonEvent> calibrateUntilComplete(SkeletonUsers& users, Room& room, int limit,
                                                    int* updates = nullptr) {
  for (int i = 1; i <= limit; ++i) {
    room.draw();
    std::vector<SkeletonEvent> events;
    users.update(room.frame(), events);
    const auto done = completions(events);
    if (!done.empty()) {
      if (updates) *updates = i;
      return done.front();
    }
  }
  return std::nullopt;
}

// A room whose person has been found, and the skeleton state that has seen them.
struct Found {
  Room room;
  SkeletonUsers users;
  uint32_t id = 0;
  explicit Found(CalibrationSettings calibration = {}) : users(calibration) {
    for (int i = 0; i < 10 && room.user() == 0; ++i) room.draw();
    id = room.user();
    std::vector<SkeletonEvent> events;
    users.update(room.frame(), events);
    EXPECT_TRUE(events.empty());
  }
  std::vector<SkeletonEvent> update() {
    room.draw();
    std::vector<SkeletonEvent> events;
    users.update(room.frame(), events);
    return events;
  }
  void calibrate() {
    ASSERT_EQ(users.requestCalibration(id, false), SkeletonStatus::Ok);
    const auto done = calibrateUntilComplete(users, room, kDefaultCalibration.framesAllowed);
    ASSERT_TRUE(done.has_value());
    ASSERT_EQ(done->outcome, CalibrationOutcome::Ok);
  }
};

TEST(SkeletonUsers, APersonInViewCalibratesWithStartAtTheNextUpdateAndOkWithinTheTimeAllowed) {
  Found f;
  ASSERT_NE(f.id, 0u);
  EXPECT_FALSE(f.users.isCalibrating(f.id));
  ASSERT_EQ(f.users.requestCalibration(f.id, false), SkeletonStatus::Ok);
  EXPECT_TRUE(f.users.isCalibrating(f.id));
  EXPECT_FALSE(f.users.isCalibrated(f.id));

  std::vector<SkeletonEvent> first = f.update();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0].kind, Kind::CalibrationStart);
  EXPECT_EQ(first[0].user, f.id);
  int updates = 0;
  const auto done = calibrateUntilComplete(f.users, f.room, kDefaultCalibration.framesAllowed, &updates);
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->user, f.id);
  EXPECT_EQ(done->outcome, CalibrationOutcome::Ok);
  std::printf("calibrated after %d frames\n", updates + 1);
  EXPECT_FALSE(f.users.isCalibrating(f.id));
  EXPECT_TRUE(f.users.isCalibrated(f.id));
  EXPECT_FALSE(f.users.isTracking(f.id));
  EXPECT_EQ(f.users.skeleton(f.id), nullptr);
}

TEST(SkeletonUsers, ACalibrationThatCannotSucceedFailsAfterTheTimeAllowedSayingHowThePersonWasSeen) {
  // Never enough frames to succeed: each calibration runs out of time.
  CalibrationSettings hopeless;
  hopeless.framesNeeded = 1000;
  hopeless.framesAllowed = 5;
  struct Case {
    const char* what;
    BlockFrame frame;
    CalibrationOutcome outcome;
  };
  const Case cases[] = {
      {"out of view", BlockFrame(0, 0, 0, 0), CalibrationOutcome::NotInView},
      {"cut at the top", BlockFrame(10, 0, 30, 20), CalibrationOutcome::CutAtTop},
      {"cut at the left", BlockFrame(0, 5, 20, 25), CalibrationOutcome::CutAtSide},
      {"cut at the right", BlockFrame(20, 5, 40, 25), CalibrationOutcome::CutAtSide},
      {"whole, in the middle", BlockFrame(10, 5, 30, 25), CalibrationOutcome::NotSeenWell},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SkeletonUsers users(hopeless);
    std::vector<SkeletonEvent> events;
    users.update(c.frame.frame(), events);
    ASSERT_EQ(users.requestCalibration(1, false), SkeletonStatus::Ok);
    for (int i = 1; i < hopeless.framesAllowed; ++i) users.update(c.frame.frame(), events);
    EXPECT_TRUE(completions(events).empty());
    EXPECT_TRUE(users.isCalibrating(1));
    users.update(c.frame.frame(), events);
    const auto done = completions(events);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].user, 1u);
    EXPECT_EQ(done[0].outcome, c.outcome);
    EXPECT_FALSE(users.isCalibrating(1));
    EXPECT_FALSE(users.isCalibrated(1));
    EXPECT_EQ(users.startTracking(1, c.frame.frame()), SkeletonStatus::NotCalibrated);
  }
}

TEST(SkeletonUsers, AskedAgainAfterAFailureTheCalibrationSucceedsOnceThePersonIsInView) {
  Found f;
  // Out of view (listed, no cells) for as long as a calibration may take: it fails.
  const std::vector<uint32_t> noCells(f.room.segmenter.userCells().size(), 0);
  std::vector<TrackedUser> listed = f.room.segmenter.users();
  listed[0].missedFrames = 1;
  const SegmentedFrame unseen{f.room.segmenter.grid(), noCells, nullptr, listed};
  ASSERT_EQ(f.users.requestCalibration(f.id, true), SkeletonStatus::Ok);
  std::vector<SkeletonEvent> events;
  for (int i = 0; i < kDefaultCalibration.framesAllowed; ++i) f.users.update(unseen, events);
  auto done = completions(events);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].outcome, CalibrationOutcome::NotInView);
  // Asked again at once, as posewire's worker does; now the person is seen.
  ASSERT_EQ(f.users.requestCalibration(f.id, true), SkeletonStatus::Ok);
  const auto again = calibrateUntilComplete(f.users, f.room, kDefaultCalibration.framesAllowed);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->outcome, CalibrationOutcome::Ok);
  EXPECT_TRUE(f.users.isCalibrated(f.id));
}

TEST(SkeletonUsers, ForceRestartsACalibrationWithoutItARunningOneGoesOnAndACalibratedUserIsConfirmed) {
  Found f;
  ASSERT_EQ(f.users.requestCalibration(f.id, false), SkeletonStatus::Ok);
  auto events = f.update();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Kind::CalibrationStart);
  // Asked again without force while running: nothing new starts.
  ASSERT_EQ(f.users.requestCalibration(f.id, false), SkeletonStatus::Ok);
  events = f.update();
  for (const SkeletonEvent& e : events) EXPECT_NE(e.kind, Kind::CalibrationStart);
  // With force: it starts again (its start raised again), and still succeeds.
  ASSERT_EQ(f.users.requestCalibration(f.id, true), SkeletonStatus::Ok);
  events = f.update();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].kind, Kind::CalibrationStart);
  auto done = calibrateUntilComplete(f.users, f.room, kDefaultCalibration.framesAllowed);
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->outcome, CalibrationOutcome::Ok);

  // Calibrated, asked without force: start and Ok in the next update, nothing relearned.
  ASSERT_EQ(f.users.requestCalibration(f.id, false), SkeletonStatus::Ok);
  EXPECT_FALSE(f.users.isCalibrating(f.id));
  events = f.update();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, Kind::CalibrationStart);
  EXPECT_EQ(events[1].kind, Kind::CalibrationComplete);
  EXPECT_EQ(events[1].outcome, CalibrationOutcome::Ok);
  // Calibrated, asked with force: it calibrates again, and stays calibrated meanwhile.
  ASSERT_EQ(f.users.requestCalibration(f.id, true), SkeletonStatus::Ok);
  EXPECT_TRUE(f.users.isCalibrating(f.id));
  EXPECT_TRUE(f.users.isCalibrated(f.id));
  events = f.update();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Kind::CalibrationStart);
}

TEST(SkeletonUsers, AbortAndResetEndARunningCalibrationAtTheNextUpdateAndAPendingOneSilently) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "abort");
    Found f;
    auto stop = [&] { return reset ? f.users.reset(f.id) : f.users.abortCalibration(f.id); };
    // Asked for, not yet started: ends with no event at all.
    ASSERT_EQ(f.users.requestCalibration(f.id, false), SkeletonStatus::Ok);
    ASSERT_EQ(stop(), SkeletonStatus::Ok);
    EXPECT_FALSE(f.users.isCalibrating(f.id));
    EXPECT_TRUE(f.update().empty());
    // Running: a completion with the reason, first among the next update's events.
    ASSERT_EQ(f.users.requestCalibration(f.id, false), SkeletonStatus::Ok);
    f.update();
    ASSERT_EQ(stop(), SkeletonStatus::Ok);
    EXPECT_FALSE(f.users.isCalibrating(f.id));
    const auto events = f.update();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::CalibrationComplete);
    EXPECT_EQ(events[0].outcome, reset ? CalibrationOutcome::Reset : CalibrationOutcome::Aborted);
    // And nothing more after it: the calibration is over.
    for (int i = 0; i < kDefaultCalibration.framesAllowed; ++i) EXPECT_TRUE(f.update().empty());
    EXPECT_FALSE(f.users.isCalibrated(f.id));
  }
}

TEST(SkeletonUsers, TrackingNeedsACalibrationGivesASkeletonAtOnceAndEndsWithStopResetOrTheUserLost) {
  Found f;
  EXPECT_EQ(f.users.startTracking(f.id, f.room.frame()), SkeletonStatus::NotCalibrated);
  EXPECT_EQ(f.users.startTracking(f.id + 7, f.room.frame()), SkeletonStatus::NoSuchUser);
  f.calibrate();
  ASSERT_EQ(f.users.startTracking(f.id, f.room.frame()), SkeletonStatus::Ok);
  EXPECT_TRUE(f.users.isTracking(f.id));
  const Skeleton* skeleton = f.users.skeleton(f.id);
  ASSERT_NE(skeleton, nullptr);
  // Fitted to the frame at hand: the torso lies within the person's body, 2.5 m away.
  EXPECT_NEAR((*skeleton)[Joint::Torso].position.z, 2500, 300);
  EXPECT_GT((*skeleton)[Joint::Torso].confidence, 0);

  EXPECT_EQ(f.users.stopTracking(f.id), SkeletonStatus::Ok);
  EXPECT_FALSE(f.users.isTracking(f.id));
  EXPECT_EQ(f.users.skeleton(f.id), nullptr);
  EXPECT_TRUE(f.users.isCalibrated(f.id));  // stopping keeps the calibration

  ASSERT_EQ(f.users.startTracking(f.id, f.room.frame()), SkeletonStatus::Ok);
  EXPECT_EQ(f.users.reset(f.id), SkeletonStatus::Ok);
  EXPECT_FALSE(f.users.isTracking(f.id));
  EXPECT_FALSE(f.users.isCalibrated(f.id));

  // Lost by the segmenter: forgotten, with no event.
  ASSERT_EQ(f.users.requestCalibration(f.id, false), SkeletonStatus::Ok);
  const std::vector<TrackedUser> nobody;
  std::vector<SkeletonEvent> events;
  f.users.update({f.room.segmenter.grid(), f.room.segmenter.userCells(), nullptr, nobody}, events);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(f.users.known(f.id));
  EXPECT_EQ(f.users.requestCalibration(f.id, false), SkeletonStatus::NoSuchUser);
  EXPECT_EQ(f.users.stopTracking(f.id), SkeletonStatus::NoSuchUser);
  EXPECT_EQ(f.users.abortCalibration(f.id), SkeletonStatus::NoSuchUser);
}

uint32_t bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

TEST(SkeletonUsers, PublishedPositionsAreExponentiallySmoothedToTheLastBit) {
  // The same walk through two states: one publishing every fit as it is, one smoothing.
  Found raw, smooth;
  ASSERT_EQ(raw.users.setSmoothing(0), SkeletonStatus::Ok);
  EXPECT_EQ(smooth.users.smoothing(), kDefaultSmoothing);
  const float keep = 0.7f;
  ASSERT_EQ(smooth.users.setSmoothing(keep), SkeletonStatus::Ok);
  for (Found* f : {&raw, &smooth}) {
    f->calibrate();
    ASSERT_EQ(f->users.startTracking(f->id, f->room.frame()), SkeletonStatus::Ok);
  }
  Skeleton expected = *smooth.users.skeleton(smooth.id);  // the first fit is published as it is
  for (int j = 0; j < kJoints; ++j)
    EXPECT_EQ(bits(expected.joints[j].position.x), bits(raw.users.skeleton(raw.id)->joints[j].position.x));
  for (int frame = 1; frame <= 10; ++frame) {
    std::vector<SkeletonEvent> events;
    for (Found* f : {&raw, &smooth}) {
      f->room.draw(-400 + 40 * frame, 2500 + 20 * frame);  // walking to the right and away
      f->users.update(f->room.frame(), events);
    }
    const Skeleton& latest = *raw.users.skeleton(raw.id);
    const Skeleton& published = *smooth.users.skeleton(smooth.id);
    for (int j = 0; j < kJoints; ++j) {
      auto next = [&](float previous, float now) {
        return static_cast<float>(static_cast<double>(keep) * previous + (1.0 - keep) * now);
      };
      Point3& e = expected.joints[j].position;
      const Point3& now = latest.joints[j].position;
      e = {next(e.x, now.x), next(e.y, now.y), next(e.z, now.z)};
      EXPECT_EQ(bits(published.joints[j].position.x), bits(e.x)) << "frame " << frame << " joint " << j;
      EXPECT_EQ(bits(published.joints[j].position.y), bits(e.y)) << "frame " << frame << " joint " << j;
      EXPECT_EQ(bits(published.joints[j].position.z), bits(e.z)) << "frame " << frame << " joint " << j;
      EXPECT_EQ(published.joints[j].confidence, latest.joints[j].confidence);
    }
    EXPECT_EQ(published.torsoAxes, latest.torsoAxes);
  }
  // Factors outside [0, 1] are refused and change nothing.
  for (float bad : {-0.01f, 1.01f, std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_EQ(smooth.users.setSmoothing(bad), SkeletonStatus::BadValue) << bad;
    EXPECT_EQ(smooth.users.smoothing(), keep);
  }
  EXPECT_EQ(smooth.users.setSmoothing(1), SkeletonStatus::Ok);
}

TEST(SkeletonUsers, ProfilesAndSingleJointsChooseTheActiveJoints) {
  using J = Joint;
  struct Case {
    JointProfile profile;
    std::vector<Joint> joints;
  };
  const Case cases[] = {
      {JointProfile::None, {}},
      {JointProfile::HeadAndHands, {J::Head, J::LeftHand, J::RightHand}},
      {JointProfile::UpperBody,
       {J::Head, J::Neck, J::Torso, J::LeftShoulder, J::LeftElbow, J::LeftHand, J::RightShoulder,
        J::RightElbow, J::RightHand}},
      {JointProfile::LowerBody,
       {J::Torso, J::LeftHip, J::LeftKnee, J::LeftFoot, J::RightHip, J::RightKnee, J::RightFoot}},
  };
  SkeletonUsers users;
  EXPECT_EQ(users.activeJoints(), kAllJoints);  // before any profile is chosen
  for (const Case& c : cases) {
    users.setProfile(c.profile);
    JointSet expected = 0;
    for (Joint j : c.joints) expected |= jointBit(j);
    EXPECT_EQ(users.activeJoints(), expected) << static_cast<int>(c.profile);
  }
  users.setProfile(JointProfile::All);
  EXPECT_EQ(users.activeJoints(), kAllJoints);
  users.setJointActive(J::LeftKnee, false);
  EXPECT_FALSE(users.isJointActive(J::LeftKnee));
  EXPECT_TRUE(users.isJointActive(J::RightKnee));
  users.setJointActive(J::LeftKnee, true);
  EXPECT_EQ(users.activeJoints(), kAllJoints);
}

TEST(SkeletonUsers, CalibrationsSavedInSlotsAndFilesMakeAnotherUserCalibrated) {
  Found f;
  BodyProportions body;
  EXPECT_EQ(f.users.saveCalibration(f.id, 3), SkeletonStatus::NotCalibrated);
  EXPECT_EQ(f.users.proportions(f.id, body), SkeletonStatus::NotCalibrated);
  EXPECT_EQ(f.users.proportions(f.id + 1, body), SkeletonStatus::NoSuchUser);
  EXPECT_EQ(f.users.setProportions(f.id + 1, body), SkeletonStatus::NoSuchUser);
  EXPECT_EQ(f.users.loadCalibration(f.id, 3), SkeletonStatus::NoData);
  f.calibrate();
  ASSERT_EQ(f.users.saveCalibration(f.id, 3), SkeletonStatus::Ok);
  ASSERT_EQ(f.users.proportions(f.id, body), SkeletonStatus::Ok);
  EXPECT_TRUE(f.users.hasCalibration(3));
  EXPECT_FALSE(f.users.hasCalibration(4));

  for (bool given : {false, true}) {
    SCOPED_TRACE(given ? "given" : "slot");
    ASSERT_EQ(f.users.reset(f.id), SkeletonStatus::Ok);
    ASSERT_EQ(f.users.requestCalibration(f.id, false), SkeletonStatus::Ok);
    f.update();  // a calibration running: loading ends it, successfully
    ASSERT_EQ(given ? f.users.setProportions(f.id, body) : f.users.loadCalibration(f.id, 3),
              SkeletonStatus::Ok);
    EXPECT_TRUE(f.users.isCalibrated(f.id));
    EXPECT_FALSE(f.users.isCalibrating(f.id));
    const auto done = completions(f.update());
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].outcome, CalibrationOutcome::Ok);
    EXPECT_EQ(f.users.startTracking(f.id, f.room.frame()), SkeletonStatus::Ok);
  }
  f.users.clearCalibration(3);
  EXPECT_FALSE(f.users.hasCalibration(3));
}

TEST(CalibrationFile, ReadsBackWhatWasWrittenToTheBitAndRefusesWhatIsNotACalibration) {
  const std::string path = ::testing::TempDir() + "calibration_file_test.txt";
  BodyProportions body;
  body.height = 1693.37f;
  body.forearm = 0.1f + 271.0f;
  body.upperArm = 1693.37f * 0.2f;  // at a limit, as the float holds it
  body.shoulderHalf = 150;
  std::string problem;
  ASSERT_TRUE(writeCalibrationFile(path, body, &problem)) << problem;
  const auto back = readCalibrationFile(path, &problem);
  ASSERT_TRUE(back.has_value()) << problem;
  EXPECT_EQ(std::memcmp(&*back, &body, sizeof body), 0);
  std::string written;
  {
    std::ifstream whole(path);
    written.assign(std::istreambuf_iterator<char>(whole), {});
  }
  // The written file with one line replaced (or added, when `name` is not in it).
  auto withLine = [&](const std::string& name, const std::string& line) {
    std::string text = written;
    const size_t at = text.find("\n" + name + " ");
    if (at == std::string::npos) return text + line + "\n";
    return text.replace(at + 1, text.find('\n', at + 1) - at - 1, line);
  };

  struct Case {
    std::string text, problem;
  } cases[] = {
      {"", "not a calibration file (line 1)"},
      {"posewire-tracker-calibration 2\nheight 1700\n", "not a calibration file (line 1)"},
      {"something else\n", "not a calibration file (line 1)"},
      {"posewire-tracker-calibration 1\nheight 1700\n", "headToNeck is missing"},
      // A line's syntax: one name, one space, one number and nothing else.
      {withLine("height", "height 1750abc"), "line 2: height is not a number: '1750abc'"},
      {withLine("height", "height  1750"), "line 2: height is not a number: ' 1750'"},
      {withLine("height", "height"), "line 2: not a proportion and its length: 'height'"},
      {withLine("height", "height 1750 mm"), "line 2: height is not a number: '1750 mm'"},
      {withLine("thigh", "thigh nan"), "line 10: thigh is not a number: 'nan'"},
      {withLine("thigh", "thigh inf"), "line 10: thigh is not a number: 'inf'"},
      {withLine("elbow", "elbow 300"), "line 12: not a proportion and its length: 'elbow 300'"},
      {withLine("x", ""), "line 12: not a proportion and its length: ''"},
      {withLine("x", "shin 430"), "line 12: shin given twice"},
      // Lengths outside the calibration's own limits.
      {withLine("upperArm", "upperArm 3e38"),
       "upperArm 3e+38 is outside 220.138 to 338.674 mm (0.13 to 0.2 of the height)"},
      {withLine("thigh", "thigh -3"),
       "thigh -3 is outside 321.74 to 474.144 mm (0.19 to 0.28 of the height)"},
      {withLine("thigh", "thigh 0"), "thigh 0 is outside 321.74 to 474.144 mm (0.19 to 0.28 of the height)"},
      {withLine("height", "height 1e-38"), "height 1e-38 is outside 1300 to 2100 mm"},
      {withLine("height", "height 2101"), "height 2101 is outside 1300 to 2100 mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream(path) << c.text;
    std::string problem;
    EXPECT_FALSE(readCalibrationFile(path, &problem).has_value());
    EXPECT_EQ(problem, c.problem);
  }
  std::remove(path.c_str());
  EXPECT_FALSE(readCalibrationFile(path, &problem).has_value());
  EXPECT_EQ(problem, "cannot open the file: No such file or directory");
  EXPECT_FALSE(writeCalibrationFile("/nonexistent-folder/x", body, &problem));
  EXPECT_EQ(problem, "cannot open the file: No such file or directory");
}

// What is not a file is neither read nor written, at once: a FIFO would block the caller until its
// other end came, a device feeds data for ever, and a file far longer than a calibration is not one.
TEST(CalibrationFile, OnlyRegularFilesOfACalibrationsSizeAreRead) {
  const std::string fifo = ::testing::TempDir() + "calibration_file_fifo";
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = ::testing::TempDir() + "calibration_file_big";
  {
    std::ofstream out(big);
    out << "posewire-tracker-calibration 1\n" << std::string(kMaxCalibrationFileBytes, '\n');
  }
  struct Case {
    std::string path, problem;
  } cases[] = {
      {fifo, "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {::testing::TempDir(), "not a regular file"},
      {big, "longer than " + std::to_string(kMaxCalibrationFileBytes) + " bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto reading = std::async(std::launch::async, [&] {
      std::string problem;
      EXPECT_FALSE(readCalibrationFile(c.path, &problem).has_value());
      return problem;
    });
    if (reading.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
      ADD_FAILURE() << "reading blocked";
      ::close(::open(fifo.c_str(), O_WRONLY));  // a writer that comes and goes lets it return
    }
    EXPECT_EQ(reading.get(), c.problem);
  }
  // Written neither through a FIFO with a reader waiting at its other end, nor one without.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  std::string problem;
  EXPECT_FALSE(writeCalibrationFile(fifo, BodyProportions{}, &problem));
  EXPECT_EQ(problem, "not a regular file");
  ::close(reader);
  EXPECT_FALSE(writeCalibrationFile(fifo, BodyProportions{}, &problem));
  std::remove(fifo.c_str());
  std::remove(big.c_str());
}

}  // namespace
}  // namespace tracker
