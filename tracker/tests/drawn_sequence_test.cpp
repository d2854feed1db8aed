// Whole drawn scenes through Debian's libOpenNI: the simulated sensor in depth-only mode, with its
// noise model on, feeds the open tracker one frame per update (lockstep). The scenes are built in
// code when the test runs; their joints say where each drawn person is, and each tracker user is
// matched to the drawn person whose torso is nearest its centre of mass.
#include "example_scenes.h"

#include <XnCppWrapper.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kTorso = 2;               // joint number 3, as an index
constexpr double kMatchMm = 700;        // a user's centre of mass lies this close to its torso (floor plan)
constexpr int kFps = 30;
constexpr int kLostWithinFrames = kFps; // lost event at most this long after a person left the list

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
    XnCallbackHandle handle;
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

void checkWalkBehind(const View& view) {
  simsensor::Scene scene = simsensor::makeWalkBehindScene();
  ASSERT_TRUE(scene.depthOnly && scene.noiseOn());
  scene.tiltDeg = view.tiltDeg;  // the torsos stay near the sensor's height: the floor plan barely moves
  const int frameCount = static_cast<int>(scene.frames.size());
  Playback run(scene, "walk_behind", frameCount, view.width);
  ASSERT_EQ(static_cast<int>(run.frames.size()), frameCount);

  // The right number: the people the scene lists, counting one who left the list as still there
  // until its lost event is due (the tracker's grace period), as OpenNI's users are.
  int right = 0, exact = 0;
  std::map<uint32_t, std::set<XnUserID>> idsOfPerson;   // drawn person -> tracker ids matched to it
  std::map<XnUserID, std::set<uint32_t>> personsOfId;   // tracker id -> drawn people it matched
  std::map<uint32_t, int> lastListed;                    // drawn person -> last frame listed in
  std::set<XnUserID> allIds;
  for (int f = 0; f < frameCount; ++f) {
    const simsensor::SceneFrame& frame = scene.frames[f];
    for (const simsensor::SceneUser& user : frame.users) lastListed[user.id] = f;
    size_t recentlyLeft = 0;
    for (auto [person, last] : lastListed)
      if (last < f && f - last <= kFps / 3 + 1) ++recentlyLeft;
    const size_t count = run.frames[f].size();
    if (count == frame.users.size()) ++exact;
    if (count >= frame.users.size() && count <= frame.users.size() + recentlyLeft) ++right;
    else ADD_FAILURE() << "frame " << f << ": " << count << " users, " << frame.users.size() << " drawn";
    for (const Seen& seen : run.frames[f]) {
      allIds.insert(seen.id);
      const uint32_t person = drawnPersonAt(frame, seen.com);
      if (person == 0) continue;  // one who just left, or hidden where it was last seen
      idsOfPerson[person].insert(seen.id);
      personsOfId[seen.id].insert(person);
    }
  }
  // Tracker users that were never near a drawn person: things taken for people.
  const int strays = static_cast<int>(allIds.size() - personsOfId.size());
  int switches = 0;
  for (auto& [person, ids] : idsOfPerson) switches += static_cast<int>(ids.size()) - 1;
  for (auto& [id, persons] : personsOfId) switches += static_cast<int>(persons.size()) - 1;
  std::printf("walk behind, %s: right count in %d of %d frames (%.1f %%; exactly the listed people in %d), "
              "%d id switches, %d strays, %zu new, %zu lost (frame %d, last listed %d)\n",
              describe(view).c_str(), right, frameCount, 100.0 * right / frameCount, exact, switches,
              strays, run.events.added.size(), run.events.lost.size(),
              run.events.lost.empty() ? -1 : run.events.lost[0].first, lastListed[2]);
  EXPECT_GE(right * 100, frameCount * 99);
  EXPECT_EQ(switches, 0);
  EXPECT_EQ(strays, 0);
  ASSERT_EQ(idsOfPerson.size(), 2u);
  ASSERT_EQ(idsOfPerson[1].size(), 1u);
  ASSERT_EQ(idsOfPerson[2].size(), 1u);

  // One new user each; the one who walks out is lost soon after, the one who stays never is.
  const XnUserID stays = *idsOfPerson[1].begin(), leaves = *idsOfPerson[2].begin();
  EXPECT_EQ(run.events.added.size(), 2u);
  ASSERT_EQ(run.events.lost.size(), 1u);
  EXPECT_EQ(run.events.lost[0].second, leaves);
  EXPECT_NE(run.events.lost[0].second, stays);
  EXPECT_GT(run.events.lost[0].first, lastListed[2]);
  EXPECT_LE(run.events.lost[0].first, lastListed[2] + kLostWithinFrames);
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
  std::printf("furnished room, %s: users in %d of %d frames, %zu new-user events\n",
              describe(view).c_str(), framesWithUsers, frameCount, run.events.added.size());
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
