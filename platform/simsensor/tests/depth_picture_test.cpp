// The depth pictures the sensor delivers, without OpenNI: the room, boxes and cylinders, a tilted
// sensor, people hidden by objects; the noise model's statistics and shadow band; raw frames read
// from files (plain and gzip) and played bit-exact.
#include "example_scenes.h"
#include "fakenect_session.h"
#include "frame_painter.h"
#include "osceleton.h"
#include "recorded_depth.h"
#include "render.h"
#include "sensor_noise.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <set>
#include <string>

namespace simsensor {
namespace {

constexpr uint32_t W = 640, H = 480;
constexpr double kPi = 3.14159265358979323846;
const double kFocal = W / (2 * std::tan(kHorizontalFov / 2));  // px, the same both ways at 640 x 480

size_t at(uint32_t x, uint32_t y, uint32_t w = W) { return static_cast<size_t>(y) * w + x; }

Scene parsed(const std::string& text) {
  Scene s;
  SceneError e;
  EXPECT_TRUE(parseScene(text, "t", s, e)) << e.message();
  return s;
}

// Every joint at one point: a ball of the torso's size (150 mm) there.
std::string ballUser(unsigned id, double x, double y, double z) {
  std::string s = "user " + std::to_string(id);
  for (int j = 0; j < kJointCount; ++j)
    s += " " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z);
  return s + "\n";
}

struct Picture {
  std::vector<uint16_t> depth, labels;
};

Picture draw(const Scene& scene, size_t frame, uint32_t w = W, uint32_t h = H) {
  Picture p;
  Renderer r;
  r.render(scene, scene.frames.empty() ? nullptr : &scene.frames[frame], w, h, p.depth, p.labels);
  return p;
}

TEST(Room, FloorAndBackWallWhereTheGeometryPutsThem) {
  const Scene room = parsed("scene 1\nframe\n");  // floor 1 m down, wall at 4.5 m
  const Picture p = draw(room, 0);
  EXPECT_EQ(p.depth[at(0, 0)], 4500);
  EXPECT_EQ(p.depth[at(320, 239)], 4500);
  // The bottom row looks 239.5 px below the axis: the floor 1 m down is 1000 * f / 239.5 mm away.
  EXPECT_EQ(p.depth[at(320, 479)], std::lround(1000 * kFocal / 239.5));
  EXPECT_EQ(p.depth[at(0, 479)], p.depth[at(639, 479)]);

  const Picture sides = draw(parsed("scene 1\nside-walls 1500\nfloor none\nframe\n"), 0);
  // Column 0 looks 319.5 px left of the axis: the side wall at 1.5 m is met at 1500 * f / 319.5.
  EXPECT_EQ(sides.depth[at(0, 100)], std::lround(1500 * kFocal / 319.5));
  EXPECT_EQ(sides.depth[at(639, 100)], std::lround(1500 * kFocal / 319.5));
  EXPECT_EQ(sides.depth[at(320, 479)], 4500);  // no floor

  const Picture none = draw(parsed("scene 1\nfloor none\nwall none\nframe\n"), 0);
  for (uint16_t d : none.depth) ASSERT_EQ(d, 0);
}

TEST(Room, ATiltedSensorSeesTheFloorNearerTheMiddle) {
  // Looking 10 degrees down, the centre row's ray meets the floor 1 m below at
  // 1000 / sin(10 deg + the half-pixel's angle), measured along the optical axis.
  const Picture down = draw(parsed("scene 1\nwall none\ntilt 10\nframe\n"), 0);
  const double below = std::atan(0.5 / kFocal);
  const double expected = 1000 / std::sin(10 * kPi / 180 + below) * std::cos(below);
  EXPECT_NEAR(down.depth[at(320, 240)], expected, 1.0);
  // Looking up, the same row sees no floor.
  const Picture up = draw(parsed("scene 1\nwall none\ntilt -10\nframe\n"), 0);
  EXPECT_EQ(up.depth[at(320, 240)], 0);
  EXPECT_NE(up.depth[at(320, 479)], 0);
}

TEST(Objects, BoxesAndCylindersHideAndAreHiddenAndAreNeverUsers) {
  const Scene scene = parsed(
      "scene 1\n"
      "box -300 -300 2000 300 300 2300\n"    // a block right in front, face at 2 m
      "cylinder 1200 -1000 2500 300 3000\n"  // a pillar to the right, front at 2.2 m
      "frame\n" +
      ballUser(1, 0, 0, 3000) +                     // behind the block: hidden
      "frame\n" + ballUser(2, 0, 0, 1500) +         // in front of it
      "frame\nbox -100 -100 1000 100 100 1100\n" +  // this frame's own box, in front of everything
      "frame\n");
  Picture p = draw(scene, 0);
  EXPECT_EQ(p.depth[at(320, 240)], 2000);
  EXPECT_EQ(p.labels[at(320, 240)], 0);
  for (uint16_t l : p.labels) ASSERT_NE(l, 1);  // wholly behind the block
  const uint32_t pillarX = static_cast<uint32_t>(std::lround(320 + 1200 * kFocal / 2200));
  EXPECT_NEAR(p.depth[at(pillarX, 240)], 2200, 2);

  p = draw(scene, 1);
  EXPECT_EQ(p.labels[at(320, 240)], 2);
  EXPECT_NEAR(p.depth[at(320, 240)], 1500 - 150, 2);

  p = draw(scene, 2);
  EXPECT_EQ(p.depth[at(320, 240)], 1000);
  EXPECT_EQ(draw(scene, 3).depth[at(320, 240)], 2000);  // only in its own frame
}

TEST(Objects, AnObjectNearerThanTheSensorsRangeGivesNoReading) {
  const Picture p = draw(parsed("scene 1\nbox -100 -100 300 100 100 500\nframe\n"), 0);
  EXPECT_EQ(p.depth[at(320, 240)], 0);
}

TEST(SensorNoise, StepAndSigmaFollowTheirFormulas) {
  EXPECT_NEAR(quantisationStepMm(1000), 2.9, 0.01);
  EXPECT_NEAR(quantisationStepMm(2000), 11.6, 0.05);
  EXPECT_DOUBLE_EQ(noiseSigmaMm(400), 1.2);
  EXPECT_DOUBLE_EQ(noiseSigmaMm(2400), 1.2 + 1.9 * 4);
}

// A flat wall facing the sensor, every pixel at the same depth: what comes out is spread as the
// noise and the quantisation say, in a few levels, with a few pixels lost.
TEST(SensorNoise, AFlatWallsStatisticsMatchTheModel) {
  for (int z : {1000, 2000, 3000}) {
    SCOPED_TRACE(z);
    Scene scene = parsed("scene 1\nnoise on\nfloor none\nwall " + std::to_string(z) + "\nframe\n");
    FramePainter painter(std::make_shared<Scene>(scene), nullptr);
    std::vector<uint16_t> depth, labels;
    painter.paint(&painter.scene().frames[0], 5, W, H, depth, labels);
    double sum = 0, sum2 = 0;
    size_t valid = 0;
    std::set<uint16_t> levels;
    for (uint16_t d : depth) {
      if (d == 0) continue;
      ++valid;
      sum += d;
      sum2 += static_cast<double>(d) * d;
      levels.insert(d);
    }
    const double mean = sum / valid, sd = std::sqrt(sum2 / valid - mean * mean);
    const double sigma = noiseSigmaMm(z), step = quantisationStepMm(z);
    const double expectedSd = std::sqrt(sigma * sigma + step * step / 12);
    EXPECT_NEAR(mean, z, step / 2 + 1);
    EXPECT_GT(sd, 0.8 * expectedSd);
    EXPECT_LT(sd, 1.2 * expectedSd);
    EXPECT_LE(levels.size(), 3 + 10 * sigma / step);  // quantised: only a few depths occur
    const double lost = 1.0 - static_cast<double>(valid) / depth.size();
    EXPECT_GT(lost, kDropoutRate * 0.5);
    EXPECT_LT(lost, kDropoutRate * 1.5);
  }
}

TEST(SensorNoise, TheSameSeedAndFrameGiveTheSamePicture) {
  auto paint = [](uint32_t seed, uint64_t seq) {
    Scene scene = parsed("scene 1\nnoise on\nnoise-seed " + std::to_string(seed) + "\nframe\n");
    FramePainter painter(std::make_shared<Scene>(scene), nullptr);
    std::vector<uint16_t> depth, labels;
    painter.paint(&painter.scene().frames[0], seq, W, H, depth, labels);
    return depth;
  };
  const std::vector<uint16_t> a = paint(1, 7);
  EXPECT_EQ(a, paint(1, 7));
  EXPECT_NE(a, paint(1, 8));
  EXPECT_NE(a, paint(2, 7));
}

// A row with a near block over a far background: the zeros start right after the block's right
// edge and are as wide as the disparity jump, f b (1/near - 1/far) px, less a quarter pixel.
TEST(SensorNoise, TheShadowBandLiesRightOfNearObjectsAsWideAsTheDisparityJump) {
  struct Case {
    uint32_t width;
    uint16_t near, far;
    uint32_t band;  // px
  } cases[] = {
      {640, 1300, 4500, 23}, {640, 1200, 4500, 26},
      {640, 2000, 4500, 11}, {640, 1300, 1320, 0},  // a small step casts nothing
      {320, 1300, 4500, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " px, " + std::to_string(c.near) + " over " +
                 std::to_string(c.far));
    const uint32_t h = 2;
    std::vector<uint16_t> depth(static_cast<size_t>(c.width) * h, c.far);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 100; x < 140; ++x) depth[at(x, y, c.width)] = c.near;
    castProjectorShadow(depth, c.width, h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < c.width; ++x) {
        const uint16_t expected = x >= 100 && x < 140 ? c.near : x >= 140 && x < 140 + c.band ? 0 : c.far;
        ASSERT_EQ(depth[at(x, y, c.width)], expected) << "x " << x;
      }
  }
  // Near on the right of far: no shadow at all.
  std::vector<uint16_t> rising(W, 4500);
  for (uint32_t x = 300; x < W; ++x) rising[x] = 1300;
  const std::vector<uint16_t> before = rising;
  castProjectorShadow(rising, W, 1);
  EXPECT_EQ(rising, before);
}

// The same through the whole noise model: a person-sized block at 1.3 m in front of the wall.
TEST(SensorNoise, DrawnDepthGetsItsShadowBandOnTheRight) {
  Scene scene = parsed("scene 1\nnoise on\nfloor none\nbox -250 -400 1300 250 400 1500\nframe\n");
  FramePainter painter(std::make_shared<Scene>(scene), nullptr);
  std::vector<uint16_t> depth, labels;
  painter.paint(&painter.scene().frames[0], 0, W, H, depth, labels);
  const uint32_t left = static_cast<uint32_t>(std::ceil(320 - 250 * kFocal / 1300 - 0.5));
  const uint32_t right = static_cast<uint32_t>(std::floor(320 + 250 * kFocal / 1300 - 0.5));
  size_t rightZeros = 0, leftZeros = 0;
  for (uint32_t x = right + 1; x < right + 40; ++x) rightZeros += depth[at(x, 240)] == 0;
  for (uint32_t x = left - 40; x < left; ++x) leftZeros += depth[at(x, 240)] == 0;
  EXPECT_GE(rightZeros, 21u);
  EXPECT_LE(rightZeros, 28u);
  EXPECT_LE(leftZeros, 3u);  // dropout only
  EXPECT_EQ(depth[at(right + 1, 240)], 0);
}

// ---- Depth from files --------------------------------------------------------------------------

std::string tempPath(const std::string& name) { return ::testing::TempDir() + "simsensor_picture_" + name; }

std::vector<uint16_t> pattern() {
  std::vector<uint16_t> d(static_cast<size_t>(W) * H);
  for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint16_t>(i * 7919u);  // every byte value
  return d;
}

std::string littleEndian(const std::vector<uint16_t>& d) {
  std::string bytes;
  for (uint16_t v : d) {
    bytes += static_cast<char>(v & 0xff);
    bytes += static_cast<char>(v >> 8);
  }
  return bytes;
}

void writeFile(const std::string& path, const std::string& bytes, bool gzip) {
  if (gzip) {
    gzFile f = gzopen(path.c_str(), "wb");
    gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(f);
  } else {
    std::ofstream(path, std::ios::binary) << bytes;
  }
}

TEST(RawDepth, PlainAndGzipFramesReadBitExact) {
  const std::vector<uint16_t> d = pattern();
  for (bool gzip : {false, true}) {
    const std::string path = tempPath(gzip ? "frame.gz" : "frame.raw");
    writeFile(path, littleEndian(d), gzip);
    DepthPicture p;
    std::string error;
    ASSERT_TRUE(readRawDepth(path, p, error)) << error;
    EXPECT_EQ(p.width, W);
    EXPECT_EQ(p.height, H);
    EXPECT_EQ(p.depth, d);
    std::remove(path.c_str());
  }
}

TEST(RawDepth, WrongSizesAndMissingFilesAreRefused) {
  const std::string bytes = littleEndian(pattern());
  struct Case {
    std::string content;
    bool gzip;
    const char* problem;
  } cases[] = {
      {bytes.substr(1), false, "holds 614399 bytes"},
      {bytes + "x", false, "more than 640 x 480"},
      {bytes + bytes, true, "more than 640 x 480"},
      {"", false, "holds 0 bytes"},
      {std::string("\x1f\x8b\x08\x00garbage", 11) + bytes, false, "cannot read it"},
  };
  for (const Case& c : cases) {
    const std::string path = tempPath("bad");
    writeFile(path, c.content, c.gzip);
    DepthPicture p;
    std::string error;
    EXPECT_FALSE(readRawDepth(path, p, error));
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    std::remove(path.c_str());
  }
  DepthPicture p;
  std::string error;
  EXPECT_FALSE(readRawDepth(tempPath("missing"), p, error));
  EXPECT_NE(error.find("cannot open it"), std::string::npos) << error;
}

TEST(RawDepth, TheRealFramesRead) {
  for (const char* name : {"depth-data-1028894671", "depth-data-82823944"}) {
    DepthPicture p;
    std::string error;
    ASSERT_TRUE(readRawDepth(std::string(SIMSENSOR_SHARED_DATA "/depth-frames/") + name + ".gz", p, error))
        << error;
    size_t valid = 0;
    for (uint16_t d : p.depth) {
      valid += d != 0;
      ASSERT_LT(d, 2100) << name;  // the background was removed beyond about 2 m
    }
    EXPECT_GT(valid, 60000u) << name;
  }
}

// A scene whose frames name files: played exactly as read, never with noise, scaled by taking
// every other pixel for 320 x 240; and a constant frame.
TEST(PlayedDepth, FilesPlayBitExactAndFillsAreConstant) {
  const std::vector<uint16_t> d = pattern();
  const std::string dir = ::testing::TempDir();
  writeFile(tempPath("played.gz"), littleEndian(d), true);
  auto scene = std::make_shared<Scene>(
      parsed("scene 1\ndepth-only on\nframe\ndepth-file simsensor_picture_played.gz\n" +
             ballUser(1, 0, 0, 2000) + "frame\ndepth-fill 0\nframe\ndepth-fill 65535\nframe\n"));
  scene->baseDir = dir.substr(0, dir.size() - 1);
  ASSERT_TRUE(scene->noiseOn());
  auto recordings = std::make_shared<SceneRecordings>();
  SceneError e;
  ASSERT_TRUE(loadSceneRecordings(*scene, "t", *recordings, e)) << e.message();
  FramePainter painter(scene, recordings);
  std::vector<uint16_t> depth, labels;

  // The person is drawn over the recorded depth where it is nearer.
  painter.paint(&scene->frames[0], 3, W, H, depth, labels);
  size_t differ = 0;
  for (size_t i = 0; i < d.size(); ++i) {
    if (labels[i] != 0) {
      ++differ;
      continue;
    }
    ASSERT_EQ(depth[i], d[i]) << i;
  }
  EXPECT_GT(differ, 0u);
  painter.paint(&scene->frames[0], 3, W / 2, H / 2, depth, labels);
  for (uint32_t y = 0; y < H / 2; ++y)
    for (uint32_t x = 0; x < W / 2; ++x)
      if (labels[at(x, y, W / 2)] == 0) {
        ASSERT_EQ(depth[at(x, y, W / 2)], d[at(2 * x, 2 * y)]);
      }

  for (size_t f : {1, 2}) {
    painter.paint(&scene->frames[f], 3, W, H, depth, labels);
    EXPECT_EQ(depth, std::vector<uint16_t>(d.size(), f == 1 ? 0 : 65535));
    EXPECT_EQ(labels, std::vector<uint16_t>(d.size(), 0));
  }
  std::remove(tempPath("played.gz").c_str());

  // A missing file is named with its scene line.
  scene->frames[0].more().depthFile = "nowhere.raw";
  EXPECT_FALSE(loadSceneRecordings(*scene, "room.scene", *recordings, e));
  EXPECT_EQ(e.message().rfind("room.scene:4: depth-file 'nowhere.raw': cannot open it", 0), 0u)
      << e.message();
}

// A depth file or recording that is a FIFO (or another non-file) is refused at once, as the scene
// reader refuses one: reading it would wait for a writer for ever.
TEST(PlayedDepth, OnlyRegularFilesAreRead) {
  const std::string fifo = tempPath("fifo");
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  const std::string dir = ::testing::TempDir();
  struct Case {
    std::string text, message;
  } cases[] = {
      {"scene 1\nframe\ndepth-file " + fifo + "\n",
       "t:3: depth-file '" + fifo + "': not a regular file (a FIFO)"},
      {"scene 1\nrecording " + fifo + "\nframe\n",
       "t:2: recording '" + fifo + "': not a regular file (a FIFO)"},
      {"scene 1\nframe\ndepth-file /dev/zero\n",
       "t:3: depth-file '/dev/zero': not a regular file (a character device)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Scene scene = parsed(c.text);
    auto loading = std::async(std::launch::async, [&] {
      SceneRecordings recordings;
      SceneError e;
      EXPECT_FALSE(loadSceneRecordings(scene, "t", recordings, e));
      return e.message();
    });
    if (loading.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
      ADD_FAILURE() << "reading blocked on the FIFO";
      // A writer that comes and goes lets the blocked open and read return.
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      ::close(fd);
    }
    EXPECT_EQ(loading.get(), c.message);
  }
  std::remove(fifo.c_str());
}

// ---- Scenes for testing a tracker --------------------------------------------------------------

TEST(ExampleScenes, TheFurnishedRoomFileIsTheBuiltInSceneWithNoPerson) {
  Scene file;
  SceneError e;
  ASSERT_TRUE(loadSceneFile(SIMSENSOR_EXAMPLE_SCENES "/furnished-room.scene", file, e)) << e.message();
  const Scene built = makeFurnishedRoomScene();
  EXPECT_TRUE(file.depthOnly);
  EXPECT_TRUE(file.noiseOn());
  EXPECT_EQ(file.objects, built.objects);
  ASSERT_EQ(file.frames.size(), built.frames.size());
  for (size_t f = 0; f < built.frames.size(); ++f) {
    EXPECT_EQ(file.frames[f].extras().objects, built.frames[f].extras().objects) << f;
    EXPECT_TRUE(file.frames[f].users.empty()) << f;
  }
}

// User 2 comes into view, is hidden behind user 1 for a while, and leaves before the end.
TEST(ExampleScenes, InTheWalkBehindSceneOnePersonPassesBehindTheOther) {
  auto scene = std::make_shared<Scene>(makeWalkBehindScene());
  FramePainter painter(scene, nullptr);
  std::vector<size_t> seen;  // user 2's drawn pixels by frame, while listed
  size_t first = 0;
  for (size_t f = 0; f < scene->frames.size(); ++f) {
    const SceneFrame& frame = scene->frames[f];
    ASSERT_NE(frame.find(1), nullptr) << f;
    if (frame.find(2) == nullptr) continue;
    if (seen.empty()) first = f;
    ASSERT_EQ(f, first + seen.size()) << "user 2 listed in one run of frames";
    std::vector<uint16_t> depth, labels;
    painter.paint(&frame, f, W, H, depth, labels, false);
    seen.push_back(static_cast<size_t>(std::count(labels.begin(), labels.end(), 2)));
  }
  ASSERT_GT(first, 0u);
  ASSERT_LT(first + seen.size(), scene->frames.size());
  const size_t fullView = seen[seen.size() / 5], behind = seen[seen.size() / 2];
  EXPECT_LT(behind * 3, fullView);  // mostly hidden halfway across
  EXPECT_GT(behind, 0u);            // its legs show between the other's
}

// The real dance recording, as frames of a scene: its first joint values exactly, 15 joints, the
// floor under the feet, the dancer drawn.
TEST(ExampleScenes, TheDanceRecordingBecomesAScene) {
  std::vector<SceneFrame> frames;
  std::string error;
  ASSERT_TRUE(readOsceleton(SIMSENSOR_SHARED_DATA "/dance.osceleton", frames, error)) << error;
  EXPECT_GT(frames.size(), 600u);
  ASSERT_EQ(frames[0].users.size(), 1u);
  const SceneUser& first = frames[0].users[0];
  EXPECT_EQ(first.id, 1u);
  EXPECT_EQ(first.joints[0].x, -78.58763885498047f);  // head
  EXPECT_EQ(first.joints[0].y, 838.2681274414062f);
  EXPECT_EQ(first.joints[0].z, 2602.875732421875f);
  EXPECT_EQ(first.joints[23].y, -806.1446533203125f);  // right foot
  EXPECT_EQ(first.joints[3].z, 0.0f);                  // the waist is not recorded
  EXPECT_EQ(kOsceletonJointMask,
            (1u << 1 | 1u << 2 | 1u << 3 | 1u << 6 | 1u << 7 | 1u << 9 | 1u << 12 | 1u << 13 | 1u << 15 |
             1u << 17 | 1u << 18 | 1u << 20 | 1u << 21 | 1u << 22 | 1u << 24));

  auto scene = std::make_shared<Scene>(makeOsceletonScene(frames));
  EXPECT_TRUE(scene->depthOnly);
  ASSERT_TRUE(scene->floorY);
  for (const SceneFrame& f : scene->frames)
    for (const SceneUser& u : f.users) ASSERT_GE(u.joints[19].y, *scene->floorY + 45);
  FramePainter painter(scene, nullptr);
  std::vector<uint16_t> depth, labels;
  painter.paint(&scene->frames[0], 0, W, H, depth, labels, false);
  EXPECT_GT(std::count(labels.begin(), labels.end(), 1), 10000);

  const std::string cut = tempPath("cut.osceleton");
  {
    std::ifstream in(SIMSENSOR_SHARED_DATA "/dance.osceleton", std::ios::binary);
    std::string head(200, '\0');
    in.read(head.data(), 200);
    std::ofstream(cut, std::ios::binary) << head;
  }
  EXPECT_FALSE(readOsceleton(cut, frames, error));
  EXPECT_NE(error.find("size is wrong"), std::string::npos) << error;
  std::remove(cut.c_str());
}

}  // namespace
}  // namespace simsensor

namespace simsensor {
namespace {

// A fakenect session of two 4 x 2 depth frames: raw disparity, little-endian despite the PGM header,
// not mirrored; accelerometer files listed between them.
std::string writeSession(const std::string& name, const std::string& index) {
  const std::string dir = ::testing::TempDir() + name;
  ::mkdir(dir.c_str(), 0700);
  const uint16_t raw[2][8] = {{600, 700, 800, kFakenectNoReading, 0, 1, 2, 3}, {900, 900, 900, 900, 5, 6, 7, 8}};
  for (int f = 0; f < 2; ++f) {
    std::ofstream out(dir + "/d-" + std::to_string(f) + ".pgm", std::ios::binary);
    out << "P5 4 2 65535\n";
    for (uint16_t v : raw[f]) out.put(static_cast<char>(v & 0xff)).put(static_cast<char>(v >> 8));
  }
  std::ofstream(dir + "/INDEX.txt") << index;
  return dir;
}

TEST(FakenectSession, IsReadInMillimetresMirroredInTheIndexOrder) {
  const std::string dir = writeSession("fakenect_ok", "d-0.pgm\na-0.dump\r\nd-1.pgm\n");
  DepthRecording r;
  std::string error;
  ASSERT_TRUE(readFakenectDepth(dir, r, error)) << error;
  ASSERT_EQ(r.frames.size(), 2u);
  EXPECT_EQ(r.frames[0].width, 4u);
  EXPECT_EQ(r.frames[0].height, 2u);
  // Row 0 mirrored: no reading (2047), then 800, 700 and 600 raw in mm; 1000 / (a + b * raw).
  const std::vector<uint16_t> row0(r.frames[0].depth.begin(), r.frames[0].depth.begin() + 4);
  EXPECT_EQ(row0, (std::vector<uint16_t>{0, fakenectDepthMm(800), fakenectDepthMm(700), fakenectDepthMm(600)}));
  EXPECT_EQ(fakenectDepthMm(600), 672);   // 1000 / 1.48829 mm
  EXPECT_EQ(fakenectDepthMm(1090), 0);    // past the conversion's asymptote
  EXPECT_EQ(fakenectDepthMm(1080), 0);    // beyond 10 m
  EXPECT_EQ(r.frames[1].depth[0], fakenectDepthMm(900));
  // The field of view from the focal length, scaled to the picture's width.
  EXPECT_DOUBLE_EQ(r.hfov, 2 * std::atan(2.0 / (kFakenectFocalPx * 4 / 640)));

  // Played as a scene's recording, by its folder.
  const Scene scene = parsed("scene 1\nrecording " + dir + "\nframe\n");
  SceneRecordings recordings;
  SceneError e;
  ASSERT_TRUE(loadSceneRecordings(scene, "t", recordings, e)) << e.message();
  EXPECT_EQ(recordings.width(), 4u);
  EXPECT_EQ(recordings.backdrop(0)->depth, r.frames[0].depth);
}

TEST(FakenectSession, NamesWhatIsWrong) {
  const struct {
    std::string name, index, message;
  } cases[] = {
      {"fakenect_escape", "d-0.pgm\nd-../../etc/passwd\n", "INDEX.txt names 'd-../../etc/passwd'"},
      {"fakenect_missing", "d-0.pgm\nd-9.pgm\n", "d-9.pgm: cannot open it"},
      {"fakenect_empty", "a-0.dump\n", "INDEX.txt lists no depth frame"},
  };
  for (const auto& c : cases) {
    DepthRecording r;
    std::string error;
    EXPECT_FALSE(readFakenectDepth(writeSession(c.name, c.index), r, error)) << c.name;
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
  // A frame whose header promises more than it holds.
  const std::string dir = writeSession("fakenect_short", "d-0.pgm\n");
  std::ofstream(dir + "/d-0.pgm", std::ios::binary) << "P5 4 2 65535\n" << std::string(10, '\0');
  DepthRecording r;
  std::string error;
  EXPECT_FALSE(readFakenectDepth(dir, r, error));
  EXPECT_EQ(error, "d-0.pgm: it holds 10 bytes of samples; its header says 16");
}

}  // namespace
}  // namespace simsensor
