// The module through Debian's libOpenNI, in lockstep: events, calibration retries, tracked flags,
// user order, joint values and statuses against small scene files.
#include "openni_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace simsensor_test {
namespace {

using Strings = std::vector<std::string>;
using Ids = std::vector<XnUserID>;

// Compares floats by representation, so 0.0 and -0.0 count as different and a mismatch prints as
// integers. memcpy is the well-defined way to read the bytes; a pointer cast would break the
// aliasing rules.
uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// User 1 has the scripted outcomes fail, then ok; user 2 has none and succeeds at its first
// attempt. With calibration-frames 2, user 2 appears in frame 1 and is calibrated in frame 3. The
// frames also swap the order of their user lines, because the module must report users in the
// scene's order, not sorted by ID.
TEST(Lockstep, EventsCalibrationRetriesTrackingAndUserOrder) {
  const std::string scene = writeScene("events",
                                       "scene 1\nrate lockstep\ncalibration-frames 2\ncalibration 1 fail ok\n"
                                       "frame\n" +
                                           userLine(1) +                            // 0
                                           "frame\n" + userLine(1) + userLine(2) +  // 1
                                           "frame\n" + userLine(2) + userLine(1) +  // 2
                                           "frame\n" + userLine(2) + userLine(1) +  // 3
                                           "frame\n" + userLine(1) + userLine(2) +  // 4
                                           "frame\n" + userLine(1) +                // 5
                                           "frame\n" + userLine(1));                // 6
  Tracker t(scene);
  ASSERT_EQ(t.createStatus(), XN_STATUS_OK);
  xn::SkeletonCapability skeleton = t.userGenerator.GetSkeletonCap();
  EXPECT_FALSE(skeleton.NeedPoseForCalibration());
  EXPECT_FALSE(t.userGenerator.IsCapabilitySupported(XN_CAPABILITY_POSE_DETECTION));
  EXPECT_TRUE(t.userGenerator.IsCapabilitySupported(XN_CAPABILITY_SKELETON));
  // Creating and starting the node takes in no frame; frame 0 arrives with the first update.
  EXPECT_EQ(t.userGenerator.GetNumberOfUsers(), 0);

  // One row per update. The events are just those of that update, since takeLog also empties the
  // log; the number before each event is the update's index, which runs on after the scene's last
  // frame.
  struct Step {
    Strings events;
    Ids users;
    bool tracked1, tracked2;
  } steps[] = {
      {{"0: new 1"}, {1}, false, false},
      {{"1: new 2"}, {1, 2}, false, false},
      // Requested while taking in frame 0: frame 0 + 2. The failure asks again: frame 2 + 2.
      {{"2: calibration start 1", "2: calibration 1 failed"}, {2, 1}, false, false},
      {{"3: calibration start 2", "3: calibration 2 ok"}, {2, 1}, false, true},
      {{"4: calibration start 1", "4: calibration 1 ok"}, {1, 2}, true, true},
      {{"5: lost 2"}, {1}, true, false},
      {{}, {1}, true, false},
      {{}, {1}, true, false},  // past the end: the last frame again
      {{}, {1}, true, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE("update " + std::to_string(t.updates));
    ASSERT_EQ(t.update(), XN_STATUS_OK);
    EXPECT_EQ(t.takeLog(), s.events);
    EXPECT_EQ(t.users(), s.users);
    // XnBool is an integer type, so the cast makes any non-zero value compare as true. User 2 is
    // also queried before it appears and after it is lost, and must then read as not tracked.
    EXPECT_EQ(static_cast<bool>(skeleton.IsTracking(1)), s.tracked1);
    EXPECT_EQ(static_cast<bool>(skeleton.IsTracking(2)), s.tracked2);
  }
}

// Update u shows frame u % 3, so update 4 is frame 1 again and brings user 2 back. User 1 is in
// every frame, so the wrap gives it neither a second "new" nor a second calibration. User 2's
// calibration would fall due one update after it appears, but by then it is lost, so none is
// logged.
TEST(Lockstep, LoopStartsAgainAndUsersComeBack) {
  const std::string scene =
      writeScene("loop",
                 "scene 1\nrate lockstep\nloop on\n"
                 "frame\n" +
                     userLine(1) + "frame\n" + userLine(1) + userLine(2) + "frame\n" + userLine(1));
  Tracker t(scene);
  ASSERT_TRUE(t.ok());
  for (int i = 0; i < 7; ++i) ASSERT_EQ(t.update(), XN_STATUS_OK);
  EXPECT_EQ(t.takeLog(), (Strings{"0: new 1", "1: new 2", "1: calibration start 1", "1: calibration 1 ok",
                                  "2: lost 2", "4: new 2", "5: lost 2"}));
}

TEST(Lockstep, JointsAreTheScenesFloatsWithFullConfidenceAndNoRotation) {
  // Joints 1, 3 and 24 only; joint 3 carries decimals that no float holds exactly.
  std::string user = "user 7";
  // A user line needs 24 triples, in joint order. Joint j sits at (j, -j, 2000), for example joint
  // 24 at (24, -24, 2000), so a mix-up of joints or axes shows in the values.
  for (int j = 1; j <= 24; ++j)
    user += j == 3 ? " 0.1 -123.456 2250.0001" : " " + std::to_string(j) + " " + std::to_string(-j) + " 2000";
  // The same user fills two frames because calibration comes one update after the user appears;
  // the first update tests the untracked state and the second the tracked one.
  const std::string scene = writeScene(
      "joints", "scene 1\nrate lockstep\njoints 1 3 24\nframe\n" + user + "\nframe\n" + user + "\n");
  Tracker t(scene);
  ASSERT_TRUE(t.ok());
  xn::SkeletonCapability skeleton = t.userGenerator.GetSkeletonCap();

  // A byte pattern that no successful read would leave behind. Comparing the whole struct with it
  // afterwards proves that a failing call wrote nothing at all.
  XnSkeletonJointTransformation untouched;
  std::memset(&untouched, 0xAB, sizeof untouched);
  // Resets the output before every call, so values from an earlier successful read can't hide a
  // stray write or pass for a fresh result.
  auto read = [&](XnUserID user, int joint, XnSkeletonJointTransformation& out) {
    out = untouched;
    return skeleton.GetSkeletonJoint(user, static_cast<XnSkeletonJoint>(joint), out);
  };
  XnSkeletonJointTransformation j;

  ASSERT_EQ(t.update(), XN_STATUS_OK);  // user 7 appears, not tracked yet
  EXPECT_NE(read(7, 1, j), XN_STATUS_OK);
  EXPECT_EQ(std::memcmp(&j, &untouched, sizeof j), 0);

  ASSERT_EQ(t.update(), XN_STATUS_OK);  // calibrated and tracked
  ASSERT_TRUE(skeleton.IsTracking(7));
  for (int joint = 1; joint <= 24; ++joint) {
    SCOPED_TRACE("joint " + std::to_string(joint));
    const XnStatus status = read(7, joint, j);
    // Joints left out of the scene's joints line must fail and leave the output alone, even though
    // the user is tracked and the scene has coordinates for them.
    if (joint != 1 && joint != 3 && joint != 24) {
      EXPECT_NE(status, XN_STATUS_OK);
      EXPECT_EQ(std::memcmp(&j, &untouched, sizeof j), 0);
      continue;
    }
    ASSERT_EQ(status, XN_STATUS_OK);
    EXPECT_EQ(bits(j.position.fConfidence), bits(1.0f));
    EXPECT_EQ(bits(j.orientation.fConfidence), bits(1.0f));
    // The bytewise comparison also rejects a -0.0 among the zeros. The identity matrix is
    // symmetric, so this says nothing about row or column order.
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(j.orientation.orientation.elements, identity, sizeof identity), 0);
    if (joint == 3) {
      EXPECT_EQ(bits(j.position.position.X), 0x3dcccccdu);  // 0.1f
      EXPECT_EQ(bits(j.position.position.Y), 0xc2f6e979u);  // -123.456f
      // Floats between 2048 and 4096 are 1/4096, about 0.00024, apart, so the extra 0.0001 is less
      // than half a step and rounds away.
      EXPECT_EQ(bits(j.position.position.Z), 0x450ca000u);  // 2250.0001 -> 2250.0f
    } else {
      EXPECT_EQ(j.position.position.X, static_cast<float>(joint));
      EXPECT_EQ(j.position.position.Y, static_cast<float>(-joint));
      EXPECT_EQ(j.position.position.Z, 2000.0f);
    }
  }
  // Out of range and unknown users fail the same way.
  for (int joint : {0, 25}) {
    // Valid joints run from 1 to 24, so 0 and 25 are the nearest values outside on either side.
    EXPECT_NE(read(7, joint, j), XN_STATUS_OK);
    EXPECT_EQ(std::memcmp(&j, &untouched, sizeof j), 0);
  }
  EXPECT_NE(read(8, 1, j), XN_STATUS_OK);
  EXPECT_EQ(std::memcmp(&j, &untouched, sizeof j), 0);
}

// GetUsers takes the array's capacity in its count argument and returns the number of IDs written
// there. Three users against capacities of 2, 6 and 0 cover the short, the roomy and the empty
// case.
TEST(Lockstep, UserFetchNeverWritesPastTheArrayAndCanFail) {
  const std::string scene = writeScene("users",
                                       "scene 1\nrate lockstep\n"
                                       "frame\n" +
                                           userLine(5) + userLine(3) + userLine(9) + "frame\nfail users\n" +
                                           userLine(5) + userLine(3) + userLine(9) + "frame\n" + userLine(9));
  Tracker t(scene);
  ASSERT_TRUE(t.ok());
  ASSERT_EQ(t.update(), XN_STATUS_OK);
  XnUserID ids[6];
  auto fetch = [&](XnUInt16 size, XnUInt16& count) {
    // Marks every slot, so that any slot still holding 0xDEAD after the call is known not to have
    // been written.
    std::fill(std::begin(ids), std::end(ids), 0xDEADu);
    count = size;
    return t.userGenerator.GetUsers(ids, count);
  };
  XnUInt16 n;
  EXPECT_EQ(fetch(2, n), XN_STATUS_OK);
  EXPECT_EQ(n, 2);
  // With room for two, the first two users in scene order are delivered, the call still succeeds
  // and the third slot stays marked.
  EXPECT_EQ(Ids(ids, ids + 3), (Ids{5, 3, 0xDEAD}));
  EXPECT_EQ(fetch(6, n), XN_STATUS_OK);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(Ids(ids, ids + 4), (Ids{5, 3, 9, 0xDEAD}));
  EXPECT_EQ(fetch(0, n), XN_STATUS_OK);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(ids[0], 0xDEADu);

  ASSERT_EQ(t.update(), XN_STATUS_OK);
  EXPECT_EQ(t.userGenerator.GetNumberOfUsers(), 3);  // the count still says 3
  EXPECT_NE(fetch(6, n), XN_STATUS_OK);
  // The failed fetch sets the count to 0, so a caller that ignores the status finds no IDs to walk
  // through.
  EXPECT_EQ(n, 0);
  EXPECT_EQ(ids[0], 0xDEADu);

  // The failure belongs to its frame alone; the next frame has no such line and its users can be
  // fetched again.
  ASSERT_EQ(t.update(), XN_STATUS_OK);
  EXPECT_EQ(t.users(), Ids{9});
}

// A failing update uses up its frame: frame 1 is skipped, not retried, so user 2 never shows up in
// the users or the log. Until the next successful update the program keeps seeing frame 0's user
// 1.
TEST(Lockstep, FailedUpdateTakesInNothingAndAStallDelaysOneUpdate) {
  const std::string scene =
      writeScene("fail",
                 "scene 1\nrate lockstep\n"
                 "frame\n" +
                     userLine(1) + "frame\nfail update\n" + userLine(2) + "frame\n" + userLine(3) +
                     "frame\nstall 300\n" + userLine(4) + "frame\n" + userLine(5));
  Tracker t(scene);
  ASSERT_TRUE(t.ok());
  ASSERT_EQ(t.update(), XN_STATUS_OK);
  t.takeLog();
  EXPECT_NE(t.update(), XN_STATUS_OK);
  EXPECT_EQ(t.users(), Ids{1});
  EXPECT_EQ(t.takeLog(), Strings{});  // no events, not even the calibration due now
  ASSERT_EQ(t.update(), XN_STATUS_OK);
  EXPECT_EQ(t.users(), Ids{3});
  // The failed update still counts, hence the 2. Losses are reported before arrivals, and user 1
  // goes without ever having been calibrated.
  EXPECT_EQ(t.takeLog(), (Strings{"2: lost 1", "2: new 3"}));

  using Clock = std::chrono::steady_clock;
  const auto before = Clock::now();
  ASSERT_EQ(t.update(), XN_STATUS_OK);
  const auto stalled = Clock::now() - before;
  EXPECT_EQ(t.users(), Ids{4});
  // The stall holds up the update itself, which then succeeds with its own frame. The lower bound
  // sits 10 ms under the scripted 300 ms, and the next update shows that no frame was dropped.
  EXPECT_GE(stalled, std::chrono::milliseconds(290));
  EXPECT_LT(stalled, std::chrono::milliseconds(1900));
  ASSERT_EQ(t.update(), XN_STATUS_OK);
  EXPECT_EQ(t.users(), Ids{5});
}

// A long stall must not keep a stopping program waiting.
TEST(Lockstep, StoppingGenerationEndsAStall) {
  const std::string scene =
      writeScene("longstall", "scene 1\nrate lockstep\nframe\nstall 30000\n" + userLine(1));
  Tracker t(scene);
  ASSERT_TRUE(t.ok());
  using Clock = std::chrono::steady_clock;
  const auto before = Clock::now();
  // The update runs in its own thread because it blocks in the stall, while this thread must be
  // free to stop generation. Its status is not checked; only the time it takes to return matters.
  std::thread updater([&] { t.update(); });
  // Gives the updater time to enter the stall; stopping before that would not test the
  // interruption.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  t.userGenerator.StopGenerating();
  updater.join();
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(10));
}

// Here the tracker acknowledges poses by itself, so user 1 calibrates one update after its pose.
// User 2's pose is only detected in update 1, the last one made, so no calibration of it is
// logged. Within an update, arrivals and poses come before calibrations.
TEST(Lockstep, PoseNeededOffersPoseDetectionAndDetectsEveryNewUser) {
  const std::string scene = writeScene("pose", "scene 1\nrate lockstep\npose-needed on\nframe\n" +
                                                   userLine(1) + "frame\n" + userLine(1) + userLine(2));
  Tracker t(scene);
  ASSERT_TRUE(t.ok());
  EXPECT_TRUE(t.userGenerator.GetSkeletonCap().NeedPoseForCalibration());
  EXPECT_TRUE(t.userGenerator.IsCapabilitySupported(XN_CAPABILITY_POSE_DETECTION));
  ASSERT_EQ(t.update(), XN_STATUS_OK);
  ASSERT_EQ(t.update(), XN_STATUS_OK);
  EXPECT_EQ(t.takeLog(), (Strings{"0: new 1", "0: pose Psi 1", "1: new 2", "1: pose Psi 2",
                                  "1: calibration start 1", "1: calibration 1 ok"}));
}

// With a pose needed, a user calibrates only once its pose was detected and the caller acknowledged
// it by stopping pose detection; the calibration then takes calibration-frames from there.
TEST(Lockstep, PoseNeededCalibratesOnlyAfterThePoseIsAcknowledged) {
  const std::string scene =
      writeScene("pose_ack", "scene 1\nrate lockstep\npose-needed on\ncalibration-frames 2\nframe\n" +
                                 userLine(1) + "frame\n" + userLine(1) + "frame\n" + userLine(1) + "frame\n" +
                                 userLine(1) + "frame\n" + userLine(1));
  {
    Tracker t(scene, TrackerSetup{/*acknowledgePoses=*/false});
    ASSERT_TRUE(t.ok());
    for (int i = 0; i < 5; ++i) ASSERT_EQ(t.update(), XN_STATUS_OK);
    // The pose is reported once, not again in each later frame that still shows the user.
    EXPECT_EQ(t.takeLog(), (Strings{"0: new 1", "0: pose Psi 1"})) << "no calibration without the pose";
    xn::SkeletonCapability skeleton = t.userGenerator.GetSkeletonCap();
    EXPECT_FALSE(skeleton.IsCalibrated(1));
    // Acknowledged late: due two take-ins later, not at once.
    ASSERT_EQ(t.userGenerator.GetPoseDetectionCap().StopPoseDetection(1), XN_STATUS_OK);
    // The acknowledgement falls between updates 4 and 5, so with calibration-frames 2 update 5
    // stays silent and update 6 calibrates. Both lie past the scene's five frames; repeats of the
    // last frame count as well.
    ASSERT_EQ(t.update(), XN_STATUS_OK);
    EXPECT_TRUE(t.takeLog().empty());
    ASSERT_EQ(t.update(), XN_STATUS_OK);
    EXPECT_EQ(t.takeLog(), (Strings{"6: calibration start 1", "6: calibration 1 ok"}));
    EXPECT_TRUE(skeleton.IsTracking(1));
  }
}

// No joint is delivered until a profile is chosen, and then only the profile's joints.
TEST(Lockstep, OnlyTheSelectedProfilesJointsAreDelivered) {
  const std::string scene =
      writeScene("profile", "scene 1\nrate lockstep\nframe\n" + userLine(1) + "frame\n" + userLine(1));
  Tracker t(scene, TrackerSetup{true, /*selectProfile=*/false});
  ASSERT_TRUE(t.ok());
  ASSERT_EQ(t.update(), XN_STATUS_OK);
  ASSERT_EQ(t.update(), XN_STATUS_OK);
  xn::SkeletonCapability skeleton = t.userGenerator.GetSkeletonCap();
  ASSERT_TRUE(skeleton.IsTracking(1));
  // Builds one character per joint, with joint n at index n - 1: '+' if the read succeeds, '.' if
  // it fails.
  auto delivered = [&] {
    std::string joints;
    for (int joint = 1; joint <= 24; ++joint) {
      XnSkeletonJointTransformation j;
      joints +=
          skeleton.GetSkeletonJoint(1, static_cast<XnSkeletonJoint>(joint), j) == XN_STATUS_OK ? '+' : '.';
    }
    return joints;
  };
  //           joint 1       10        20   24
  EXPECT_EQ(delivered(), "........................") << "no profile chosen";
  struct Case {
    XnSkeletonProfile profile;
    const char* joints;
  } cases[] = {
      {XN_SKEL_PROFILE_UPPER, "+++.++++++++++++........"},
      {XN_SKEL_PROFILE_LOWER, "..++............++++++++"},
      {XN_SKEL_PROFILE_HEAD_HANDS, "+.......+.....+........."},
      {XN_SKEL_PROFILE_NONE, "........................"},
      {XN_SKEL_PROFILE_ALL, "++++++++++++++++++++++++"},
  };
  // Each profile replaces the one before it instead of adding to it: joint 1, delivered under
  // UPPER, is gone again under LOWER, and NONE withdraws everything. Joint 3 belongs to both
  // halves. The user stays calibrated throughout, so no update is needed between the changes.
  for (const Case& c : cases) {
    ASSERT_EQ(skeleton.SetSkeletonProfile(c.profile), XN_STATUS_OK);
    EXPECT_EQ(delivered(), c.joints) << "profile " << c.profile;
  }
}

// Scenes and frame logs that are FIFOs: node creation never waits for the other end.
TEST(BadScene, FifosNeverBlockCreation) {
  const std::string fifo = ::testing::TempDir() + "simsensor_lockstep_fifo";
  // A FIFO left by an earlier run would make mkfifo fail.
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string good = writeScene("fifo_good", "scene 1\nrate lockstep\nframe\n" + userLine(1));
  // The two cases differ in outcome: a scene that is a FIFO fails creation, while an unusable
  // frame log is only reported and the tracker still runs.
  struct Case {
    const char* what;
    std::string scene, frameLog, message;
    bool created;
  } cases[] = {
      {"scene", fifo, "", fifo + ": not a regular file (a FIFO)", false},
      {"frame log", good, fifo, "cannot write the frame log " + fifo, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.frameLog.empty()) setenv("SIMSENSOR_FRAME_LOG", c.frameLog.c_str(), 1);
    testing::internal::CaptureStderr();
    // Opening a FIFO normally waits for the other end, so creation runs in a separate thread where
    // a hang can be timed. The environment is set before the thread starts, since setenv must not
    // race with getenv.
    auto creating = std::async(std::launch::async, [&] {
      Tracker t(c.scene);
      return t.ok() && t.update() == XN_STATUS_OK;
    });
    // Reporting the failure is not enough: the future from std::async waits for its thread when
    // destroyed, so a blocked open would hang the whole test program unless it is released here.
    if (creating.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
      ADD_FAILURE() << "node creation blocked on the FIFO";
      // Let the other end come and go, so that the blocked open returns.
      // A blocked scene reader reads until its writer has gone; a blocked log writer must not
      // find its reader gone.
      const bool reader = !c.frameLog.empty();
      const int fd = ::open(fifo.c_str(), (reader ? O_RDONLY : O_WRONLY) | O_NONBLOCK);
      if (!reader) ::close(fd);
      creating.wait();
      if (reader) ::close(fd);
    }
    EXPECT_EQ(creating.get(), c.created);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    unsetenv("SIMSENSOR_FRAME_LOG");
  }
  std::remove(fifo.c_str());
}

// The default scene draws people: the depth map the user generator reads shows user 1 at its
// torso, about 2.2 m away, and the label map names it there.
TEST(DefaultScene, DrawsTheNearPersonInDepthAndLabels) {
  Tracker t("");
  ASSERT_TRUE(t.ok());
  xn::DepthGenerator depth;
  // Looks up the depth node already in the tracker's context rather than creating another, so
  // depth and labels come from the same update.
  ASSERT_EQ(t.context.FindExistingNode(XN_NODE_TYPE_DEPTH, depth), XN_STATUS_OK);
  ASSERT_EQ(t.update(), XN_STATUS_OK);
  ASSERT_EQ(t.users(), Ids{1});
  XnPoint3D com;
  ASSERT_EQ(t.userGenerator.GetCoM(1, com), XN_STATUS_OK);
  EXPECT_NEAR(com.Z, 2200, 100);
  XnPoint3D pixel;
  depth.ConvertRealWorldToProjective(1, &com, &pixel);
  // OpenNI's C++ meta-data wrappers trip UndefinedBehaviorSanitizer (misaligned references inside
  // the header), so the maps are read through the plain calls.
  XnMapOutputMode mode;
  ASSERT_EQ(depth.GetMapOutputMode(mode), XN_STATUS_OK);
  ASSERT_EQ(mode.nXRes, 640u);
  ASSERT_EQ(mode.nYRes, 480u);
  // The maps are stored row by row, so pixel (x, y) is at y * 640 + x; the casts drop the
  // fractions of the projected position.
  const size_t at = static_cast<size_t>(pixel.Y) * 640 + static_cast<size_t>(pixel.X);
  const XnDepthPixel d = depth.GetDepthMap()[at];
  // The centre of mass lies inside the body, so the visible surface must be nearer than com.Z. The
  // lower limit also rules out 0, which means no reading.
  EXPECT_GT(d, 1900);
  EXPECT_LT(d, com.Z);
  XnSceneMetaData* labels = xnAllocateSceneMetaData();
  ASSERT_EQ(xnGetUserPixels(t.userGenerator.GetHandle(), 0, labels), XN_STATUS_OK);
  EXPECT_EQ(labels->pMap->Res.X, 640u);
  EXPECT_EQ(labels->pData[at], 1);
  // Pixel (5, 5), near the corner, is background, and label 0 means no user.
  EXPECT_EQ(labels->pData[5 * 640 + 5], 0);
  xnFreeSceneMetaData(labels);
}

TEST(BadScene, FailsCreationWithFileLineAndProblem) {
  const std::string scene = writeScene("bad", "scene 1\nrate lockstep\nframe\nuser 1 1 2 3\n");
  testing::internal::CaptureStderr();
  {
    Tracker t(scene);
    EXPECT_NE(t.createStatus(), XN_STATUS_OK);
    EXPECT_FALSE(t.userGenerator.IsValid());
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(scene + ":4: user 1 has 3 coordinates; expected 72"), std::string::npos) << err;

  testing::internal::CaptureStderr();
  {
    // A scene that is named but does not exist is an error; the module does not fall back to
    // another scene.
    Tracker t(scene + ".missing");
    EXPECT_NE(t.createStatus(), XN_STATUS_OK);
  }
  EXPECT_NE(testing::internal::GetCapturedStderr().find(".missing: cannot open"), std::string::npos);
}

// Without SIMSENSOR_SCENE the module reads simsensor.scene from the configDir of its registry entry.
TEST(ConfigDir, SceneComesFromTheRegistryEntrysFolder) {
  const std::string root = ::testing::TempDir() + "simsensor_configdir";
  ASSERT_EQ(std::system(("mkdir -p '" + root + "/var/lib/ni' '" + root + "/config'").c_str()), 0);
  // OpenNI looks for var/lib/ni/modules.xml under OPEN_NI_INSTALL_PATH. The stream is a temporary,
  // closed at the end of the statement, so the file is complete before OpenNI reads it.
  std::ofstream(root + "/var/lib/ni/modules.xml")
      << "<Modules>\n    <Module path=\"" SIMSENSOR_MODULE_PATH "\" configDir=\"" << root
      << "/config\" />\n</Modules>\n";
  std::ofstream(root + "/config/simsensor.scene") << "scene 1\nrate lockstep\nframe\n" << userLine(42);
  const char* saved = std::getenv("OPEN_NI_INSTALL_PATH");
  // Copied because setenv may invalidate the pointer from getenv; after this, saved only tells
  // whether the variable was set.
  const std::string previous = saved ? saved : "";
  setenv("OPEN_NI_INSTALL_PATH", root.c_str(), 1);
  {
    Tracker t("");
    ASSERT_TRUE(t.ok());
    ASSERT_EQ(t.update(), XN_STATUS_OK);
    // User 42 appears only in the scene written above, so seeing it proves which file was read.
    EXPECT_EQ(t.users(), Ids{42});
  }
  if (saved) setenv("OPEN_NI_INSTALL_PATH", previous.c_str(), 1);
  else unsetenv("OPEN_NI_INSTALL_PATH");
}

// Every run builds and tears down a whole context, and its update numbers and users start afresh.
// Within a run, stopping and restarting does not rewind the scene: the next update takes in the
// empty frame 1, and user 1, remembered across the stop, is reported lost.
TEST(Lifecycle, SeveralRunsAndRestartsInOneProcess) {
  const std::string scene = writeScene("cycles", "scene 1\nrate lockstep\nframe\n" + userLine(1) + "frame\n");
  for (int run = 0; run < 3; ++run) {
    Tracker t(scene);
    ASSERT_TRUE(t.ok());
    ASSERT_EQ(t.update(), XN_STATUS_OK);
    EXPECT_EQ(t.users(), Ids{1});
    t.context.StopGeneratingAll();
    t.context.StartGeneratingAll();
    ASSERT_EQ(t.update(), XN_STATUS_OK);
    EXPECT_EQ(t.users(), Ids{});
    EXPECT_EQ(t.takeLog(), (Strings{"0: new 1", "1: lost 1"}));
  }
}

}  // namespace
}  // namespace simsensor_test
