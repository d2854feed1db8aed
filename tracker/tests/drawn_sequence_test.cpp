// Whole drawn scenes through Debian's libOpenNI: the simulated sensor in depth-only mode, with its
// noise model on, feeds the open tracker one frame per update (lockstep). The scenes are built in
// code when the test runs; their joints say where each drawn person is, and each tracker user is
// matched to the drawn person whose torso is nearest its centre of mass.
#include "example_scenes.h"
#include "osceleton.h"

#include <XnCppWrapper.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kTorso = 2;         // joint number 3, as an index
constexpr double kMatchMm = 700;  // a user's centre of mass lies this close to its torso (floor plan)
constexpr int kFps = 30;
constexpr int kLostWithinFrames = kFps;  // lost event at most this long after a person left the list

// One tracker user as seen in one frame.
struct Seen {
  XnUserID id;
  XnPoint3D com;
};

struct Events {
  std::vector<std::pair<int, XnUserID>> added, lost;  // (frame, id)
  int frame = 0;
  static void XN_CALLBACK_TYPE onNew(xn::UserGenerator&, XnUserID id, void* e) {
    auto* self = static_cast<Events*>(e);
    self->added.push_back({self->frame, id});
  }
  static void XN_CALLBACK_TYPE onLost(xn::UserGenerator&, XnUserID id, void* e) {
    auto* self = static_cast<Events*>(e);
    self->lost.push_back({self->frame, id});
  }
};

// Plays `scene` (made lockstep) through the simulated sensor's depth and the tracker's users, both
// loaded by OpenNI from the build's registry, and records every frame's users and the events.
class Playback {
 public:
  std::vector<std::vector<Seen>> frames;
  Events events;

  Playback(simsensor::Scene scene, const std::string& name, int frameCount, XnUInt32 width) {
    scene.lockstep = true;
    play(scene, name, frameCount, width);
    unsetenv("SIMSENSOR_SCENE");
  }

 private:
  void play(const simsensor::Scene& scene, const std::string& name, int frameCount, XnUInt32 width) {
    const std::string path = ::testing::TempDir() + "tracker_" + name + ".scene";
    std::ofstream(path) << simsensor::formatScene(scene);
    setenv("SIMSENSOR_SCENE", path.c_str(), 1);
    setenv("OPEN_NI_INSTALL_PATH", TRACKER_SIM_ROOT, 1);
    unsetenv("OPENTRACKER_ON_ALL_DEPTH");

    xn::Context context;
    ASSERT_EQ(context.Init(), XN_STATUS_OK);
    xn::UserGenerator users;
    ASSERT_EQ(users.Create(context), XN_STATUS_OK);
    const XnProductionNodeDescription& d = users.GetInfo().GetDescription();
    ASSERT_STREQ(d.strName, "OpenTracker");  // depth-only: the simulated sensor offers no users
    xn::DepthGenerator depth;
    ASSERT_EQ(context.FindExistingNode(XN_NODE_TYPE_DEPTH, depth), XN_STATUS_OK);
    const XnMapOutputMode mode{width, width * 3 / 4, kFps};
    ASSERT_EQ(depth.SetMapOutputMode(mode), XN_STATUS_OK);
    XnCallbackHandle handle = nullptr;
    ASSERT_EQ(users.RegisterUserCallbacks(Events::onNew, Events::onLost, &events, handle), XN_STATUS_OK);
    ASSERT_EQ(context.StartGeneratingAll(), XN_STATUS_OK);
    for (int f = 0; f < frameCount; ++f) {
      events.frame = f;
      ASSERT_EQ(context.WaitOneUpdateAll(users), XN_STATUS_OK);
      XnUserID ids[15];
      XnUInt16 count = 15;
      ASSERT_EQ(users.GetUsers(ids, count), XN_STATUS_OK);
      EXPECT_EQ(count, users.GetNumberOfUsers());
      std::vector<Seen>& seen = frames.emplace_back();
      for (int i = 0; i < count; ++i) {
        seen.push_back({ids[i], {}});
        EXPECT_EQ(users.GetCoM(ids[i], seen.back().com), XN_STATUS_OK);
      }
    }
    users.UnregisterUserCallbacks(handle);
    context.StopGeneratingAll();
    users.Release();
    depth.Release();
    context.Release();
    std::remove(path.c_str());
  }
};

// The drawn person (scene id) whose torso is nearest `com` on the floor plan, or 0 for none close.
uint32_t drawnPersonAt(const simsensor::SceneFrame& frame, const XnPoint3D& com) {
  uint32_t best = 0;
  double bestDistance = kMatchMm;
  for (const simsensor::SceneUser& user : frame.users) {
    const simsensor::Position& torso = user.joints[kTorso];
    const double distance = std::hypot(torso.x - com.X, torso.z - com.Z);
    if (distance < bestDistance) best = user.id, bestDistance = distance;
  }
  return best;
}

struct View {
  XnUInt32 width;  // px; the height is three quarters of it
  float tiltDeg;   // the sensor looks this far down
};
const View kViews[] = {{640, 0}, {320, 0}, {640, 10}};

std::string describe(const View& view) {
  return std::to_string(view.width) + " px wide, tilted " + std::to_string(view.tiltDeg) + " deg";
}

// What a playback came to, against the people the scene draws.
struct Tally {
  int frames = 0;
  int right = 0;  // frames with the right number of users (see below)
  int exact = 0;  // frames with exactly the people the scene lists
  std::string wrongFrames;
  int switches = 0;  // extra ids per drawn person, and extra drawn people per id
  int strays = 0;    // tracker users that were never near a drawn person: things taken for people
  std::map<uint32_t, std::set<XnUserID>> idsOfPerson;  // drawn person -> tracker ids matched to it
  std::map<uint32_t, int> lastListed;                  // drawn person -> last frame listed in

  std::string describe() const {
    char text[200];
    std::snprintf(text, sizeof text,
                  "right count in %d of %d frames (%.1f %%; exactly the listed people "
                  "in %d), %d id switches, %d strays",
                  right, frames, 100.0 * right / frames, exact, switches, strays);
    return text;
  }
};

// The right number: the people the scene lists, counting one who left the list as still there
// until its lost event is due (the tracker's grace period), as OpenNI's users are.
Tally tally(const simsensor::Scene& scene, const Playback& run) {
  Tally t;
  t.frames = static_cast<int>(run.frames.size());
  std::map<XnUserID, std::set<uint32_t>> personsOfId;
  std::set<XnUserID> allIds;
  for (int f = 0; f < t.frames; ++f) {
    const simsensor::SceneFrame& frame = scene.frames[f % scene.frames.size()];
    for (const simsensor::SceneUser& user : frame.users) t.lastListed[user.id] = f;
    size_t recentlyLeft = 0;
    for (auto [person, last] : t.lastListed)
      if (last < f && f - last <= kFps / 3 + 1) ++recentlyLeft;
    const size_t count = run.frames[f].size();
    if (count == frame.users.size()) ++t.exact;
    if (count >= frame.users.size() && count <= frame.users.size() + recentlyLeft) ++t.right;
    else
      t.wrongFrames +=
          " " + std::to_string(f) + ":" + std::to_string(count) + "/" + std::to_string(frame.users.size());
    for (const Seen& seen : run.frames[f]) {
      allIds.insert(seen.id);
      const uint32_t person = drawnPersonAt(frame, seen.com);
      if (person == 0) continue;  // one who just left, or hidden where it was last seen
      t.idsOfPerson[person].insert(seen.id);
      personsOfId[seen.id].insert(person);
    }
  }
  t.strays = static_cast<int>(allIds.size() - personsOfId.size());
  for (auto& [person, ids] : t.idsOfPerson) t.switches += static_cast<int>(ids.size()) - 1;
  for (auto& [id, persons] : personsOfId) t.switches += static_cast<int>(persons.size()) - 1;
  return t;
}

void checkWalkBehind(const View& view) {
  simsensor::Scene scene = simsensor::makeWalkBehindScene();
  ASSERT_TRUE(scene.depthOnly && scene.noiseOn());
  scene.tiltDeg = view.tiltDeg;  // the torsos stay near the sensor's height: the floor plan barely moves
  const int frameCount = static_cast<int>(scene.frames.size());
  Playback run(scene, "walk_behind", frameCount, view.width);
  ASSERT_EQ(static_cast<int>(run.frames.size()), frameCount);
  Tally t = tally(scene, run);
  std::printf("walk behind, %s: %s, %zu new, %zu lost (frame %d, last listed %d)\n", describe(view).c_str(),
              t.describe().c_str(), run.events.added.size(), run.events.lost.size(),
              run.events.lost.empty() ? -1 : run.events.lost[0].first, t.lastListed[2]);
  EXPECT_GE(t.right * 100, frameCount * 99) << "frame:users/drawn" << t.wrongFrames;
  EXPECT_EQ(t.switches, 0);
  EXPECT_EQ(t.strays, 0);
  ASSERT_EQ(t.idsOfPerson.size(), 2u);
  ASSERT_EQ(t.idsOfPerson[1].size(), 1u);
  ASSERT_EQ(t.idsOfPerson[2].size(), 1u);

  // One new user each; the one who walks out is lost soon after, the one who stays never is.
  const XnUserID stays = *t.idsOfPerson[1].begin(), leaves = *t.idsOfPerson[2].begin();
  EXPECT_EQ(run.events.added.size(), 2u);
  ASSERT_EQ(run.events.lost.size(), 1u);
  EXPECT_EQ(run.events.lost[0].second, leaves);
  EXPECT_NE(run.events.lost[0].second, stays);
  EXPECT_GT(run.events.lost[0].first, t.lastListed[2]);
  EXPECT_LE(run.events.lost[0].first, t.lastListed[2] + kLostWithinFrames);
}

TEST(DrawnSequence, OneWalksBehindTheOtherAndLeaves) {
  for (const View& view : kViews) {
    SCOPED_TRACE(describe(view));
    checkWalkBehind(view);
  }
}

void checkFurnishedRoom(const View& view) {
  simsensor::Scene scene = simsensor::makeFurnishedRoomScene();
  ASSERT_TRUE(scene.depthOnly && scene.noiseOn());
  scene.tiltDeg = view.tiltDeg;
  const int frameCount = static_cast<int>(scene.frames.size());  // the dog's whole round
  Playback run(scene, "furnished_room", frameCount, view.width);
  int framesWithUsers = 0;
  for (int f = 0; f < static_cast<int>(run.frames.size()); ++f)
    if (!run.frames[f].empty()) ++framesWithUsers, ADD_FAILURE() << "frame " << f << ": a user";
  std::printf("furnished room, %s: users in %d of %d frames, %zu new-user events\n", describe(view).c_str(),
              framesWithUsers, frameCount, run.events.added.size());
  EXPECT_EQ(framesWithUsers, 0);
  EXPECT_TRUE(run.events.added.empty());
}

TEST(DrawnSequence, AFurnishedRoomWithADogHasNobody) {
  for (const View& view : kViews) {
    SCOPED_TRACE(describe(view));
    checkFurnishedRoom(view);
  }
}

}  // namespace

namespace {

// A real dancer's recorded motion (OSCeleton) drawn depth-only: one person, one id, never lost,
// though an arm pointed at the sensor or the upper body leaning towards it is cut off the rest by a
// depth step for a while (frames 53-66 and 148-160): the piece stays the dancer's.
TEST(DrawnSequence, ARealDancerIsOneUserThroughout) {
  std::vector<simsensor::SceneFrame> frames;
  std::string error;
  ASSERT_TRUE(simsensor::readOsceleton(TRACKER_SHARED_DATA "/dance.osceleton", frames, error)) << error;
  const simsensor::Scene scene = simsensor::makeOsceletonScene(std::move(frames));
  ASSERT_TRUE(scene.depthOnly && scene.noiseOn());
  const int frameCount = std::min<int>(300, static_cast<int>(scene.frames.size()));  // 10 s
  Playback run(scene, "dance", frameCount, 640);
  const Tally t = tally(scene, run);
  std::printf("dancer: %s, %zu new, %zu lost\n", t.describe().c_str(), run.events.added.size(),
              run.events.lost.size());
  EXPECT_GE(t.right * 100, frameCount * 99) << "frame:users/drawn" << t.wrongFrames;
  EXPECT_EQ(t.switches, 0);
  EXPECT_EQ(t.strays, 0);
  EXPECT_EQ(run.events.added.size(), 1u);
  EXPECT_TRUE(run.events.lost.empty());
}

}  // namespace
