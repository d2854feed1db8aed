// The depth node through Debian's libOpenNI: depth-only scenes offer no user generator (so a
// program gets another module's users), and depth played from an .oni recording or raw frames
// arrives in order, looping, bit for bit, at the recording's size and field of view.
#include "openni_fixture.h"
#include "recorded_depth.h"

#include <XnCppWrapper.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace simsensor_test {
namespace {

const std::string kData = SIMSENSOR_SHARED_DATA;

// Points OpenNI at another registry for the life of the object.
class Registry {
 public:
  explicit Registry(const std::string& root) {
    const char* saved = std::getenv("OPEN_NI_INSTALL_PATH");
    had_ = saved != nullptr;
    if (had_) previous_ = saved;
    setenv("OPEN_NI_INSTALL_PATH", root.c_str(), 1);
  }
  ~Registry() {
    if (had_) setenv("OPEN_NI_INSTALL_PATH", previous_.c_str(), 1);
    else unsetenv("OPEN_NI_INSTALL_PATH");
  }

 private:
  bool had_ = false;
  std::string previous_;
};

// A context with the module's depth generator alone, generating, playing `scenePath`.
struct DepthRun {
  explicit DepthRun(const std::string& scenePath) {
    setenv("SIMSENSOR_SCENE", scenePath.c_str(), 1);
    if (context.Init() != XN_STATUS_OK) return;
    status = depth.Create(context);
    if (status == XN_STATUS_OK) context.StartGeneratingAll();
  }
  ~DepthRun() {
    context.StopGeneratingAll();
    depth.Release();
    context.Release();
    unsetenv("SIMSENSOR_SCENE");
  }
  std::vector<XnDepthPixel> next() {
    EXPECT_EQ(context.WaitAndUpdateAll(), XN_STATUS_OK);
    XnMapOutputMode mode;
    depth.GetMapOutputMode(mode);
    const XnDepthPixel* map = depth.GetDepthMap();
    return std::vector<XnDepthPixel>(map, map + static_cast<size_t>(mode.nXRes) * mode.nYRes);
  }

  xn::Context context;
  xn::DepthGenerator depth;
  XnStatus status = XN_STATUS_ERROR;
};

// A person-sized ball of every joint at 2 m.
const std::string kPerson = "user 1" + coords(0, 0, 2000) + "\n";

TEST(DepthOnly, OffersNoUserGeneratorButDrawsThePeople) {
  const std::string scene =
      writeScene("depth_only", "scene 1\nrate lockstep\ndepth-only on\nframe\n" + kPerson);
  {
    xn::Context context;
    ASSERT_EQ(context.Init(), XN_STATUS_OK);
    setenv("SIMSENSOR_SCENE", scene.c_str(), 1);
    xn::UserGenerator users;
    EXPECT_EQ(users.Create(context), XN_STATUS_NO_NODE_PRESENT);
    EXPECT_FALSE(users.IsValid());
    users.Release();
    context.Release();
  }
  DepthRun run(scene);
  ASSERT_EQ(run.status, XN_STATUS_OK);
  // With the depth node already there, still no user generator.
  xn::UserGenerator users;
  EXPECT_EQ(users.Create(run.context), XN_STATUS_NO_NODE_PRESENT);
  users.Release();
  const std::vector<XnDepthPixel> d = run.next();
  // The person is there (noise is on in depth-only mode): the torso's front about 1.85 m away.
  XnPoint3D torso{3, 30, 2003}, pixel;
  run.depth.ConvertRealWorldToProjective(1, &torso, &pixel);
  const size_t at = static_cast<size_t>(pixel.Y) * 640 + static_cast<size_t>(pixel.X);
  EXPECT_NEAR(d[at], 1853, 40);
  // Noisy: two updates of the same frame differ.
  EXPECT_NE(run.next(), d);
}

TEST(DepthOnly, NoiseCanBeSwitchedOff) {
  const std::string scene =
      writeScene("depth_only_clean", "scene 1\nrate lockstep\ndepth-only on\nnoise off\nframe\n" + kPerson);
  DepthRun run(scene);
  ASSERT_EQ(run.status, XN_STATUS_OK);
  const std::vector<XnDepthPixel> d = run.next();
  EXPECT_EQ(d[0], 4500);  // the clean back wall
  EXPECT_EQ(run.next(), d);
}

// Installed use: the scene comes from the registry entry's folder; enumeration finds it there too.
TEST(DepthOnly, ASceneFromTheConfigurationFolderIsHonoured) {
  const std::string root = ::testing::TempDir() + "simsensor_depth_only_config";
  ASSERT_EQ(std::system(("mkdir -p '" + root + "/var/lib/ni' '" + root + "/config'").c_str()), 0);
  std::ofstream(root + "/var/lib/ni/modules.xml")
      << "<Modules>\n    <Module path=\"" SIMSENSOR_MODULE_PATH "\" configDir=\"" << root
      << "/config\" />\n</Modules>\n";
  std::ofstream(root + "/config/simsensor.scene") << "scene 1\nrate lockstep\ndepth-only on\nframe\n";
  Registry registry(root);
  unsetenv("SIMSENSOR_SCENE");
  xn::Context context;
  ASSERT_EQ(context.Init(), XN_STATUS_OK);
  xn::UserGenerator users;
  EXPECT_EQ(users.Create(context), XN_STATUS_NO_NODE_PRESENT);
  users.Release();
  xn::DepthGenerator depth;
  EXPECT_EQ(depth.Create(context), XN_STATUS_OK);
  depth.Release();
  context.Release();
}

// user_new.oni through the module: every frame as OpenNI's own player gives it, in order, looping
// with the scene; the recording's size and field of view.
TEST(Recording, PlaysTheOniDepthInOrderAndLoops) {
  Registry registry(SIMSENSOR_PLAYBACK_ROOT);
  simsensor::DepthRecording reference;
  std::string error;
  ASSERT_TRUE(simsensor::readOniDepth(kData + "/user_new.oni", reference, error)) << error;
  ASSERT_EQ(reference.frames.size(), 16u);
  EXPECT_NEAR(reference.hfov, 1.0144686707507438, 1e-6);
  EXPECT_NEAR(reference.vfov, 0.78980943449644714, 1e-6);
  EXPECT_NE(reference.frames[0].depth, reference.frames[15].depth);

  // Named relative to the scene file's folder.
  const std::string dir = ::testing::TempDir() + "simsensor_recording";
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "/rec'").c_str()), 0);
  ::unlink((dir + "/rec/room.oni").c_str());
  ASSERT_EQ(::symlink((kData + "/user_new.oni").c_str(), (dir + "/rec/room.oni").c_str()), 0);
  std::string text = "scene 1\nrate lockstep\nloop on\nrecording rec/room.oni\n";
  for (int i = 0; i < 20; ++i) text += "frame\n";  // the recording's 16 frames loop inside the scene's 20
  std::ofstream(dir + "/room.scene") << text;

  DepthRun run(dir + "/room.scene");
  ASSERT_EQ(run.status, XN_STATUS_OK);
  XnFieldOfView fov;
  ASSERT_EQ(run.depth.GetFieldOfView(fov), XN_STATUS_OK);
  EXPECT_EQ(fov.fHFOV, reference.hfov);
  EXPECT_EQ(fov.fVFOV, reference.vfov);
  XnMapOutputMode modes[4];
  XnUInt32 count = 4;
  ASSERT_EQ(run.depth.GetSupportedMapOutputModes(modes, count), XN_STATUS_OK);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(modes[0].nXRes, 640u);
  EXPECT_EQ(modes[1].nXRes, 320u);
  for (int update = 0; update < 45; ++update) {
    const size_t sceneFrame = update % 20;
    ASSERT_EQ(run.next(), reference.frames[sceneFrame % 16].depth) << "update " << update;
  }
}

TEST(Recording, AnUnplayableRecordingFailsCreation) {
  struct Case {
    std::string registry;
    std::string file;
    const char* problem;
  } cases[] = {
      {SIMSENSOR_PLAYBACK_ROOT, "nowhere.oni", ":2: recording 'nowhere.oni': cannot open it"},
      {SIMSENSOR_PLAYBACK_ROOT, kData + "/README.md", "OpenNI cannot play it"},
      // The build's plain registry lists no player.
      {SIMSENSOR_REGISTRY_ROOT, kData + "/user_new.oni", "libnimRecorder"},
  };
  for (const Case& c : cases) {
    Registry registry(c.registry);
    const std::string scene = writeScene("bad_recording", "scene 1\nrecording " + c.file + "\nframe\n");
    testing::internal::CaptureStderr();
    {
      DepthRun run(scene);
      EXPECT_NE(run.status, XN_STATUS_OK) << c.file;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.problem), std::string::npos) << err;
  }
}

// A real raw frame, named by a frame of the scene, comes out of GetDepthMap bit for bit.
TEST(DepthFile, PlaysARealFrameBitExact) {
  const std::string file = kData + "/depth-frames/depth-data-82823944.gz";
  simsensor::DepthPicture reference;
  std::string error;
  ASSERT_TRUE(simsensor::readRawDepth(file, reference, error)) << error;
  const std::string scene =
      writeScene("depth_file", "scene 1\nrate lockstep\ndepth-only on\nframe\ndepth-file " + file +
                                   "\nframe\ndepth-fill 0\n");
  DepthRun run(scene);
  ASSERT_EQ(run.status, XN_STATUS_OK);
  EXPECT_EQ(run.next(), reference.depth);
  EXPECT_EQ(run.next(), std::vector<XnDepthPixel>(640 * 480, 0));  // no valid pixel at all
}

}  // namespace
}  // namespace simsensor_test
