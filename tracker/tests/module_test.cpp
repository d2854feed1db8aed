// The tracker module through Debian's libOpenNI, as any OpenNI program uses it.
#include <XnCppWrapper.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string kData = TRACKER_SHARED_DATA;

// Points OpenNI at one of the build's registries; `trackerOnAllDepth` lets the tracker offer itself
// on depth that comes with users of its own (the simulated sensor's).
struct Registry {
  explicit Registry(const char* root, bool trackerOnAllDepth = false) {
    setenv("OPEN_NI_INSTALL_PATH", root, 1);
    if (trackerOnAllDepth) setenv("OPENTRACKER_ON_ALL_DEPTH", "1", 1);
    else unsetenv("OPENTRACKER_ON_ALL_DEPTH");
  }
  ~Registry() { unsetenv("OPENTRACKER_ON_ALL_DEPTH"); }
};

std::string creator(xn::ProductionNode& node) {
  const XnProductionNodeDescription& d = node.GetInfo().GetDescription();
  return std::string(d.strVendor) + "/" + d.strName;
}

TEST(TrackerModule, WhereTheSimulatedSensorHasItsOwnUsersProgramsGetThoseUnlessTheyAskForTheTracker) {
  for (bool onAll : {false, true}) {
    SCOPED_TRACE(onAll ? "tracker on all depth" : "default");
    Registry registry(TRACKER_SIM_ROOT, onAll);
    xn::Context context;
    ASSERT_EQ(context.Init(), XN_STATUS_OK);
    xn::UserGenerator users;
    ASSERT_EQ(users.Create(context), XN_STATUS_OK);
    EXPECT_EQ(creator(users), onAll ? "posewire/OpenTracker" : "posewire/SimSensor");
    users.Release();
    context.Release();
  }
}

struct Events {
  std::vector<XnUserID> added, lost, exits, reentries, calibrationStarts, calibrationEnds;
  static void XN_CALLBACK_TYPE onNew(xn::UserGenerator&, XnUserID id, void* e) {
    static_cast<Events*>(e)->added.push_back(id);
  }
  static void XN_CALLBACK_TYPE onLost(xn::UserGenerator&, XnUserID id, void* e) {
    static_cast<Events*>(e)->lost.push_back(id);
  }
  static void XN_CALLBACK_TYPE onExit(xn::UserGenerator&, XnUserID id, void* e) {
    static_cast<Events*>(e)->exits.push_back(id);
  }
  static void XN_CALLBACK_TYPE onReEnter(xn::UserGenerator&, XnUserID id, void* e) {
    static_cast<Events*>(e)->reentries.push_back(id);
  }
  static void XN_CALLBACK_TYPE onCalibrationStart(xn::SkeletonCapability&, XnUserID id, void* e) {
    static_cast<Events*>(e)->calibrationStarts.push_back(id);
  }
  static void XN_CALLBACK_TYPE onCalibrationEnd(xn::SkeletonCapability&, XnUserID id,
                                                XnCalibrationStatus status, void* e) {
    (void)status;
    static_cast<Events*>(e)->calibrationEnds.push_back(id);
  }
};

TEST(TrackerModule, WithoutAnyDepthGeneratorCreationFailsCleanly) {
  Registry registry(TRACKER_ALONE_ROOT);
  xn::Context context;
  ASSERT_EQ(context.Init(), XN_STATUS_OK);
  xn::UserGenerator users;
  EXPECT_EQ(users.Create(context), XN_STATUS_NO_NODE_PRESENT);
  EXPECT_FALSE(users.IsValid());
  users.Release();
  context.Release();
}

TEST(TrackerModule, OnABareContextBringsTheDepthGeneratorItReads) {
  Registry registry(TRACKER_SIM_ROOT, true);
  xn::Context context;
  ASSERT_EQ(context.Init(), XN_STATUS_OK);
  xn::Query query;
  query.SetVendor("posewire");
  query.SetName("OpenTracker");
  xn::UserGenerator users;
  ASSERT_EQ(users.Create(context, &query), XN_STATUS_OK);
  xn::DepthGenerator depth;
  EXPECT_EQ(context.FindExistingNode(XN_NODE_TYPE_DEPTH, depth), XN_STATUS_OK);
  EXPECT_TRUE(users.IsCapabilitySupported(XN_CAPABILITY_SKELETON));
  ASSERT_EQ(context.StartGeneratingAll(), XN_STATUS_OK);
  EXPECT_TRUE(users.IsGenerating());
  for (int i = 0; i < 5; ++i) ASSERT_EQ(context.WaitAndUpdateAll(), XN_STATUS_OK);
  // Frame id and time stamp are the depth frame's.
  EXPECT_EQ(users.GetFrameID(), depth.GetFrameID());
  EXPECT_EQ(users.GetTimestamp(), depth.GetTimestamp());
  depth.Release();
  users.Release();
  context.Release();
}

XnSceneMetaData labelMap(xn::UserGenerator& users, XnMapMetaData& map, XnOutputMetaData& output) {
  map = {};
  output = {};
  map.pOutput = &output;
  XnSceneMetaData scene{};
  scene.pMap = &map;
  EXPECT_EQ(xnGetUserPixels(users.GetHandle(), 0, &scene), XN_STATUS_OK);
  return scene;
}

TEST(TrackerModule, DepthThatStopsRestartsAndChangesResolution) {
  Registry registry(TRACKER_SIM_ROOT, true);
  xn::Context context;
  ASSERT_EQ(context.Init(), XN_STATUS_OK);
  xn::Query query;
  query.SetVendor("posewire");
  query.SetName("OpenTracker");
  xn::UserGenerator users;
  ASSERT_EQ(users.Create(context, &query), XN_STATUS_OK);
  xn::DepthGenerator depth;
  ASSERT_EQ(context.FindExistingNode(XN_NODE_TYPE_DEPTH, depth), XN_STATUS_OK);
  Events events;
  XnCallbackHandle h = nullptr;
  ASSERT_EQ(users.RegisterUserCallbacks(Events::onNew, Events::onLost, &events, h), XN_STATUS_OK);
  ASSERT_EQ(context.StartGeneratingAll(), XN_STATUS_OK);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(context.WaitAndUpdateAll(), XN_STATUS_OK);
  // The simulated sensor's default scene: one person, found in its depth alone.
  EXPECT_EQ(users.GetNumberOfUsers(), 1);

  // The depth stops: updates return at once and the users stay as they were. (A frame the depth
  // made just before it stopped may still be taken in by the first update: under load the
  // sensor's clock can be a frame ahead of the last update.)
  ASSERT_EQ(depth.StopGenerating(), XN_STATUS_OK);
  EXPECT_EQ(context.WaitNoneUpdateAll(), XN_STATUS_OK);
  const XnUInt32 frame = users.GetFrameID();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(context.WaitNoneUpdateAll(), XN_STATUS_OK);
  EXPECT_EQ(users.GetFrameID(), frame);
  EXPECT_EQ(users.GetNumberOfUsers(), 1);
  // ... and starts again.
  ASSERT_EQ(depth.StartGenerating(), XN_STATUS_OK);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(context.WaitAndUpdateAll(), XN_STATUS_OK);
  EXPECT_NE(users.GetFrameID(), frame);

  // Half the resolution: the label map follows, everyone is lost and found again.
  XnMapOutputMode mode;
  ASSERT_EQ(depth.GetMapOutputMode(mode), XN_STATUS_OK);
  mode.nXRes = 320;
  mode.nYRes = 240;
  ASSERT_EQ(depth.SetMapOutputMode(mode), XN_STATUS_OK);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(context.WaitAndUpdateAll(), XN_STATUS_OK);
  XnMapMetaData map;
  XnOutputMetaData output;
  labelMap(users, map, output);
  EXPECT_EQ(map.Res.X, 320u);
  EXPECT_EQ(map.Res.Y, 240u);
  EXPECT_EQ(events.lost.size(), 1u);
  EXPECT_EQ(events.added.size(), 2u);
  EXPECT_EQ(users.GetNumberOfUsers(), 1);

  users.UnregisterUserCallbacks(h);
  depth.Release();
  users.Release();
  context.Release();
}

TEST(TrackerModule, TheRecordedPersonIsOneUserWithEventsPixelsAndCentreOfMass) {
  Registry registry(TRACKER_PLAYER_ROOT);
  xn::Context context;
  ASSERT_EQ(context.Init(), XN_STATUS_OK);
  xn::Player player;
  ASSERT_EQ(context.OpenFileRecording((kData + "/user_new.oni").c_str(), player), XN_STATUS_OK);
  ASSERT_EQ(player.SetRepeat(FALSE), XN_STATUS_OK);
  xn::UserGenerator users;
  ASSERT_EQ(users.Create(context), XN_STATUS_OK);
  xn::DepthGenerator depth;
  ASSERT_EQ(context.FindExistingNode(XN_NODE_TYPE_DEPTH, depth), XN_STATUS_OK);
  Events events;
  XnCallbackHandle h1 = nullptr, h2 = nullptr, h3 = nullptr, h4 = nullptr, h5 = nullptr;
  ASSERT_EQ(users.RegisterUserCallbacks(Events::onNew, Events::onLost, &events, h1), XN_STATUS_OK);
  ASSERT_EQ(users.RegisterToUserExit(Events::onExit, &events, h2), XN_STATUS_OK);
  ASSERT_EQ(users.RegisterToUserReEnter(Events::onReEnter, &events, h3), XN_STATUS_OK);
  ASSERT_EQ(users.GetSkeletonCap().RegisterToCalibrationComplete(Events::onCalibrationEnd, &events, h4),
            XN_STATUS_OK);
  ASSERT_EQ(users.GetSkeletonCap().RegisterToCalibrationStart(Events::onCalibrationStart, &events, h5),
            XN_STATUS_OK);
  ASSERT_EQ(context.StartGeneratingAll(), XN_STATUS_OK);

  XnUInt32 frames = 0;
  ASSERT_EQ(player.GetNumFrames(depth.GetName(), frames), XN_STATUS_OK);
  for (XnUInt32 i = 0; i < frames; ++i) {
    ASSERT_EQ(context.WaitOneUpdateAll(users), XN_STATUS_OK);
    EXPECT_EQ(users.GetFrameID(), depth.GetFrameID());
    EXPECT_EQ(users.GetNumberOfUsers(), 1) << "frame " << i;
    // A calibration asked for starts at the next update (and ends, one way or the other, within
    // the time allowed, which may be longer than the recording).
    if (i == 0 && users.GetNumberOfUsers() == 1) {
      XnUserID first = 0;
      XnUInt16 one = 1;
      users.GetUsers(&first, one);
      EXPECT_EQ(users.GetSkeletonCap().RequestCalibration(first, TRUE), XN_STATUS_OK);
      EXPECT_FALSE(users.GetSkeletonCap().IsTracking(first));
    }
  }
  ASSERT_EQ(events.added.size(), 1u);
  const XnUserID id = events.added[0];
  EXPECT_TRUE(events.lost.empty());

  // GetUsers writes no more than the caller's array holds.
  XnUserID list[4] = {0, 0, 0, 0};
  XnUInt16 count = 0;
  ASSERT_EQ(users.GetUsers(list, count), XN_STATUS_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list[0], 0u);
  count = 4;
  ASSERT_EQ(users.GetUsers(list, count), XN_STATUS_OK);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(list[0], id);

  XnPoint3D com;
  ASSERT_EQ(users.GetCoM(id, com), XN_STATUS_OK);
  EXPECT_GT(com.Z, 500);
  EXPECT_LT(com.Z, 1600);
  EXPECT_NE(users.GetCoM(id + 100, com), XN_STATUS_OK);

  // The label map, at the depth's resolution: hand-marked pixels of the person and of the wall.
  // (Through the C call: xn::SceneMetaData's constructor binds a misaligned reference.)
  XnOutputMetaData output{};
  XnMapMetaData map{};
  map.pOutput = &output;
  XnSceneMetaData scene{};
  scene.pMap = &map;
  ASSERT_EQ(xnGetUserPixels(users.GetHandle(), 0, &scene), XN_STATUS_OK);
  ASSERT_EQ(map.Res.X, 640u);
  ASSERT_EQ(map.Res.Y, 480u);
  ASSERT_EQ(output.nFrameID, depth.GetFrameID());
  auto label = [&](int x, int y) { return scene.pData[y * 640 + x]; };
  for (auto [x, y] : {std::pair{290, 110}, {300, 300}, {380, 420}, {250, 450}})
    EXPECT_EQ(label(x, y), id) << x << "," << y;
  for (auto [x, y] : {std::pair{100, 250}, {550, 150}, {520, 420}, {150, 40}, {25, 150}})
    EXPECT_EQ(label(x, y), 0) << x << "," << y;
  // One user's pixels only; an unknown user is an error.
  ASSERT_EQ(xnGetUserPixels(users.GetHandle(), id, &scene), XN_STATUS_OK);
  EXPECT_EQ(label(300, 300), id);
  EXPECT_NE(xnGetUserPixels(users.GetHandle(), id + 100, &scene), XN_STATUS_OK);

  EXPECT_EQ(events.calibrationStarts, std::vector<XnUserID>{id});
  EXPECT_LE(events.calibrationEnds.size(), 1u);

  users.UnregisterUserCallbacks(h1);
  users.UnregisterFromUserExit(h2);
  users.UnregisterFromUserReEnter(h3);
  users.GetSkeletonCap().UnregisterFromCalibrationComplete(h4);
  users.GetSkeletonCap().UnregisterFromCalibrationStart(h5);
  depth.Release();
  users.Release();
  player.Release();
  context.Release();
}

}  // namespace
