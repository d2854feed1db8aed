// The scene file reader: what it accepts, bit-exact coordinates, and the message for every kind of
// bad file.
#include "default_scene.h"
#include "scene.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace simsensor {
namespace {

// 72 coordinates: joint j at (j, 10 j, 2000 + j) mm.
std::string coords() {
  std::string s;
  // Each number has its space in front, so the result can follow "user 1" directly and begins with
  // a space. The bad-file cases rely on that when they cut out the first coordinate.
  for (int j = 1; j <= kJointCount; ++j)
    s += " " + std::to_string(j) + " " + std::to_string(10 * j) + " " + std::to_string(2000 + j);
  return s;
}

// Compares floats by their bit pattern, which tells -0 from 0 where == would call them equal.
uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Three texts are read into the same Scene. The last one has no lockstep line, so the true left by
// the second must be gone again: a parse starts from the defaults, not from what the object held.
TEST(SceneParse, ReadsEveryWordAndItsDefaults) {
  Scene s;
  SceneError e;
  ASSERT_TRUE(parseScene("scene 1\nframe\n", "t", s, e)) << e.message();
  EXPECT_FALSE(s.lockstep);
  EXPECT_EQ(s.rate, 30u);
  EXPECT_FALSE(s.loop);
  EXPECT_FALSE(s.poseNeeded);
  EXPECT_EQ(s.calibrationFrames, 1u);
  for (int j = 1; j <= 24; ++j) EXPECT_TRUE(s.deliversJoint(j)) << j;
  // Joints are numbered from 1, so 0 and 25 are the nearest numbers outside the range and must be
  // answered with false.
  EXPECT_FALSE(s.deliversJoint(0));
  EXPECT_FALSE(s.deliversJoint(25));
  EXPECT_TRUE(s.calibrationSucceeds(1, 0));

  // Besides the statements, this text holds an indented comment, a trailing comment, an empty
  // line, a tab between values and a line ending in CR LF. None of them may change a value: the CR
  // LF line must still give 4.
  const std::string text =
      "  # a comment line\n"
      "scene 1   # trailing comment\n"
      "\n"
      "rate lockstep\n"
      "loop on\n"
      "joints 1 3\t24\n"
      "calibration-frames 4\r\n"
      "calibration 2 fail fail ok\n"
      "calibration 3 fail\n"
      "pose-needed on\n"
      "frame\n"
      "user 5" +
      coords() +
      "\n"
      "user 2" +
      coords() +
      "\n"
      "frame\n"
      "fail update\n"
      "frame\n"
      "fail users\n"
      "stall 250\n";
  ASSERT_TRUE(parseScene(text, "t", s, e)) << e.message();
  EXPECT_TRUE(s.lockstep);
  EXPECT_TRUE(s.loop);
  EXPECT_TRUE(s.poseNeeded);
  EXPECT_EQ(s.calibrationFrames, 4u);
  for (int j = 1; j <= 24; ++j) EXPECT_EQ(s.deliversJoint(j), j == 1 || j == 3 || j == 24) << j;
  // The second argument counts attempts from 0. With "fail fail ok", attempts 0 and 1 fail and
  // attempt 2 succeeds.
  EXPECT_FALSE(s.calibrationSucceeds(2, 0));
  EXPECT_FALSE(s.calibrationSucceeds(2, 1));
  EXPECT_TRUE(s.calibrationSucceeds(2, 2));
  EXPECT_TRUE(s.calibrationSucceeds(2, 9));  // the last outcome repeats
  EXPECT_FALSE(s.calibrationSucceeds(3, 9));
  EXPECT_TRUE(s.calibrationSucceeds(4, 0));  // not listed: ok
  ASSERT_EQ(s.frames.size(), 3u);
  ASSERT_EQ(s.frames[0].users.size(), 2u);
  EXPECT_EQ(s.frames[0].users[0].id, 5u);  // file order
  EXPECT_EQ(s.frames[0].users[1].id, 2u);
  // Index 23 is joint 24, whose z is 2000 + 24.
  EXPECT_EQ(s.frames[0].users[1].joints[23].z, 2024.0f);
  EXPECT_TRUE(s.frames[1].extras().failUpdate);
  EXPECT_TRUE(s.frames[1].users.empty());
  EXPECT_TRUE(s.frames[2].extras().failUsers);
  EXPECT_EQ(s.frames[2].extras().stallMs, 250u);

  ASSERT_TRUE(parseScene("scene 1\nrate 60\nframe\n", "t", s, e));
  EXPECT_FALSE(s.lockstep);
  EXPECT_EQ(s.rate, 60u);
}

// Each coordinate is the 32-bit float nearest to the decimal written, not a double rounded again.
TEST(SceneParse, CoordinatesAreTheNearestFloat) {
  // Floats near 2^24 = 16777216 are 2 apart, so 16777217 lies exactly between two of them and goes
  // to the even one, 16777216. Adding 0.000000001 must tip it up to 16777218. A double cannot hold
  // so small an addition at that size: it would round to 16777217 first and then tie downwards.
  struct Case {
    const char* text;
    uint32_t expected;
  } cases[] = {
      {"0.1", 0x3dcccccdu},
      {"-123.456", 0xc2f6e979u},
      {"2250", 0x450ca000u},
      {"1e-3", 0x3a83126fu},
      {"16777217", 0x4b800000u},            // halfway: to even
      {"16777217.000000001", 0x4b800001u},  // just past halfway: up, where a double would tie
      {"-0", 0x80000000u},
      {"+3.5", 0x40600000u},
  };
  for (const Case& c : cases) {
    std::string line = "user 1";
    // The same text fills all 72 places, so any joint can be checked. Index 11 is joint 12, in the
    // middle of the line.
    for (int i = 0; i < 72; ++i) line += std::string(" ") + c.text;
    Scene s;
    SceneError e;
    ASSERT_TRUE(parseScene("scene 1\nframe\n" + line + "\n", "t", s, e)) << c.text << ": " << e.message();
    const Position& p = s.frames[0].users[0].joints[11];
    EXPECT_EQ(bits(p.x), c.expected) << c.text;
    EXPECT_EQ(bits(p.z), c.expected) << c.text;
  }
}

TEST(SceneParse, BadFilesNameTheLineAndTheProblem) {
  const std::string user = "user 1" + coords();
  // Cases that need one bad coordinate keep the count at 72. coords() begins " 1 10", so find(' ',
  // 1) gives 2 and substr drops joint 1's x, which the bad word replaces; rfind(' ') finds the
  // last number, joint 24's z. 1e39 is well formed but beyond the largest float, about 3.4e38, so
  // it counts as not finite. The case with a NUL byte passes its length, 14, because a plain
  // literal would end at that byte.
  struct Case {
    std::string text;
    // Counted from 1. A 0 stands for a problem of the file as a whole, such as having no 'frame',
    // which no single line can be blamed for.
    size_t line;
    const char* problem;  // a part of the message
  } cases[] = {
      {"", 0, "expected 'scene 1'"},
      {"# nothing but comments\n\n", 0, "expected 'scene 1'"},
      {"scene 2\nframe\n", 1, "unsupported scene version '2'"},
      {"frame\n", 1, "expected 'scene 1' as the first line, found 'frame'"},
      {"scene 1\n", 0, "no 'frame'"},
      {"scene 1\nscene 1\n", 2, "only once"},
      {"scene 1\nframe\nwalk 3\n", 3, "unknown word 'walk'"},
      {"scene 1\nrate fast\nframe\n", 2, "rate must be"},
      {"scene 1\nrate 0\nframe\n", 2, "rate must be"},
      {"scene 1\nrate 30 40\nframe\n", 2, "'rate N|lockstep'"},
      {"scene 1\nloop maybe\nframe\n", 2, "'on' or 'off'"},
      {"scene 1\njoints\nframe\n", 2, "at least one joint"},
      {"scene 1\njoints 1 25\nframe\n", 2, "from 1 to 24, found '25'"},
      {"scene 1\njoints 0\nframe\n", 2, "from 1 to 24, found '0'"},
      {"scene 1\ncalibration-frames 0\nframe\n", 2, "calibration-frames must be"},
      {"scene 1\ncalibration 1 good\nframe\n", 2, "'ok' or 'fail'"},
      {"scene 1\ncalibration 1\nframe\n", 2, "'calibration U ok|fail ...'"},
      {"scene 1\nframe\nrate 30\n", 3, "before the first 'frame'"},
      {"scene 1\nuser 1" + coords() + "\nframe\n", 2, "must follow a 'frame'"},
      {"scene 1\nframe\nuser 0" + coords() + "\n", 3, "user ids are whole numbers from 1"},
      {"scene 1\nframe\nuser 1.5" + coords() + "\n", 3, "found '1.5'"},
      {"scene 1\nframe\nuser 70000" + coords() + "\n", 3, "from 1 to 65535"},
      {"scene 1\nframe\nuser 1 1 2 3\n", 3, "has 3 coordinates; expected 72"},
      {"scene 1\nframe\n" + user + " 7\n", 3, "has 73 coordinates"},
      {"scene 1\nframe\nuser 1" + coords().replace(coords().rfind(' '), std::string::npos, " 20x24") + "\n",
       3, "joint 24 z: not a finite number: '20x24'"},
      {"scene 1\nframe\nuser 1 nan" + coords().substr(coords().find(' ', 1)) + "\n", 3,
       "joint 1 x: not a finite number"},
      {"scene 1\nframe\nuser 1 1e39" + coords().substr(coords().find(' ', 1)) + "\n", 3,
       "joint 1 x: not a finite number"},
      {"scene 1\nframe\nuser 1 0x10" + coords().substr(coords().find(' ', 1)) + "\n", 3,
       "not a finite number"},
      {"scene 1\nframe\n" + user + "\n" + user + "\n", 4, "appears twice"},
      {"scene 1\nframe\nfail sometimes\n", 3, "'update' or 'users'"},
      {"scene 1\nframe\nstall -5\n", 3, "stall takes"},
      {"scene 1\nframe\nstall 60001\n", 3, "stall takes"},
      {std::string("scene 1\nfr\0me\n", 14), 2, "not text"},
  };
  for (const Case& c : cases) {
    // Fresh objects for each case, so a message left by an earlier one cannot satisfy the checks.
    Scene s;
    SceneError e;
    EXPECT_FALSE(parseScene(c.text, "bad.scene", s, e)) << c.text;
    EXPECT_EQ(e.file, "bad.scene") << c.text;
    EXPECT_EQ(e.line, c.line) << c.text << " -> " << e.message();
    EXPECT_NE(e.problem.find(c.problem), std::string::npos) << c.text << " -> " << e.message();
    const std::string where = c.line ? "bad.scene:" + std::to_string(c.line) + ": " : "bad.scene: ";
    // rfind with position 0 can match only at the very start, so this checks that the message
    // begins with the place.
    EXPECT_EQ(e.message().rfind(where, 0), 0u) << e.message();
  }
}

TEST(SceneParse, ReadsTheDepthStatements) {
  Scene s;
  SceneError e;
  ASSERT_TRUE(parseScene("scene 1\nframe\n", "t", s, e)) << e.message();
  EXPECT_FALSE(s.depthOnly);
  EXPECT_FALSE(s.noiseOn());
  EXPECT_EQ(s.noiseSeed, 1u);
  EXPECT_EQ(s.floorY, -1000.0f);
  // wallZ and sideWallX may be empty, and empty means that there is no such wall. By default there
  // is a back wall at 4500 mm and no side walls; 'wall none' below empties wallZ.
  EXPECT_EQ(s.wallZ, 4500.0f);
  EXPECT_FALSE(s.sideWallX);
  EXPECT_EQ(s.tiltDeg, 0.0f);
  EXPECT_TRUE(s.objects.empty());
  EXPECT_TRUE(s.recording.empty());
  EXPECT_FALSE(s.frames[0].extras().depthFill);

  ASSERT_TRUE(parseScene("scene 1\ndepth-only on\nframe\n", "t", s, e)) << e.message();
  EXPECT_TRUE(s.noiseOn());  // on by default in depth-only mode
  ASSERT_TRUE(parseScene("scene 1\ndepth-only on\nnoise off\nframe\n", "t", s, e)) << e.message();
  EXPECT_FALSE(s.noiseOn());

  // The seed and the depth fill are the largest values accepted, 2^32 - 1 and 2^16 - 1. The test
  // of bad depth statements tries one more than each, so the two tests together pin both limits.
  const std::string text =
      "scene 1\n"
      "depth-only on\n"
      "noise on\n"
      "noise-seed 4294967295\n"
      "floor -1250.5\n"
      "wall none\n"
      "side-walls 2000\n"
      "tilt -12.5\n"
      "recording ../rec/room.oni\n"
      "box -500 -1000 2000 500 -250 2600\n"
      "cylinder 1 2 3 4 5\n"
      "frame\n"
      "box 0 0 1000 10 10 1010\n"
      "frame\n"
      "depth-fill 65535\n";
  ASSERT_TRUE(parseScene(text, "t", s, e)) << e.message();
  EXPECT_TRUE(s.depthOnly);
  EXPECT_TRUE(s.noiseOn());
  EXPECT_EQ(s.noiseSeed, 4294967295u);
  EXPECT_EQ(s.floorY, -1250.5f);
  EXPECT_FALSE(s.wallZ);
  EXPECT_EQ(s.sideWallX, 2000.0f);
  EXPECT_EQ(s.tiltDeg, -12.5f);
  EXPECT_EQ(s.recording, "../rec/room.oni");
  // The statement's own line is kept beside the name; 'recording' is the ninth line of the text.
  EXPECT_EQ(s.recordingLine, 9u);
  ASSERT_EQ(s.objects.size(), 2u);
  // The inner parentheses are needed: without them the preprocessor would split the macro's
  // argument at the commas inside the braces.
  EXPECT_TRUE((s.objects[0] == SceneObject{SceneObject::Kind::kBox, {-500, -1000, 2000}, {500, -250, 2600}}));
  // A cylinder uses the same two positions as a box: the first is its X Y Z, the second holds the
  // radius, the height and an unused 0.
  EXPECT_TRUE((s.objects[1] == SceneObject{SceneObject::Kind::kCylinder, {1, 2, 3}, {4, 5, 0}}));
  ASSERT_EQ(s.frames.size(), 2u);
  ASSERT_EQ(s.frames[0].extras().objects.size(), 1u);  // after a 'frame': that frame's own
  EXPECT_TRUE(s.frames[1].extras().objects.empty());
  EXPECT_EQ(s.frames[1].extras().depthFill, uint16_t{65535});

  ASSERT_TRUE(parseScene("scene 1\nframe\ndepth-file a/b.raw.gz\nframe\ndepth-fill 0\n", "t", s, e));
  EXPECT_EQ(s.frames[0].extras().depthFile, "a/b.raw.gz");
  EXPECT_EQ(s.frames[0].extras().depthFileLine, 3u);
  // A fill of 0 is a real setting and must differ from no fill at all, for which depthFill is
  // empty. Code that tests the number instead of its presence would lose it.
  EXPECT_EQ(s.frames[1].extras().depthFill, uint16_t{0});
}

TEST(SceneParse, FileNamesAreRelativeToTheSceneFile) {
  Scene s;
  s.baseDir = "/data/scenes";
  EXPECT_EQ(s.resolvePath("frame.gz"), "/data/scenes/frame.gz");
  // The two parts are joined as text: ".." stays in the path and is left for the file system to
  // follow.
  EXPECT_EQ(s.resolvePath("../f.oni"), "/data/scenes/../f.oni");
  EXPECT_EQ(s.resolvePath("/abs/f.oni"), "/abs/f.oni");
  // With no folder, no slash may be put in front either: "/frame.gz" would name a file in the root
  // directory.
  s.baseDir = "";
  EXPECT_EQ(s.resolvePath("frame.gz"), "frame.gz");
}

TEST(SceneParse, BadDepthStatementsNameTheLineAndTheProblem) {
  // Several values sit just outside a limit: tilt 61, seed 4294967296, fill 65536, radius 0. 'tilt
  // nan' needs its own case because NaN compares false with both -60 and 60, so a check for "below
  // or above" alone would let it through.
  struct Case {
    std::string text;
    size_t line;
    const char* problem;
  } cases[] = {
      {"scene 1\ndepth-only yes\nframe\n", 2, "'on' or 'off'"},
      {"scene 1\nframe\ndepth-only on\n", 3, "before the first 'frame'"},
      {"scene 1\nnoise\nframe\n", 2, "'noise on|off'"},
      {"scene 1\nnoise-seed -1\nframe\n", 2, "noise-seed takes"},
      {"scene 1\nnoise-seed 4294967296\nframe\n", 2, "noise-seed takes"},
      {"scene 1\nfloor 0\nframe\n", 2, "'floor' takes 'none' or a position"},
      {"scene 1\nfloor high\nframe\n", 2, "'floor' takes"},
      {"scene 1\nwall -3\nframe\n", 2, "'wall' takes"},
      {"scene 1\nside-walls 0\nframe\n", 2, "'side-walls' takes"},
      {"scene 1\ntilt 61\nframe\n", 2, "tilt takes degrees from -60 to 60"},
      {"scene 1\ntilt nan\nframe\n", 2, "tilt takes"},
      {"scene 1\nbox 1 2 3 4 5\nframe\n", 2, "'box X0 Y0 Z0 X1 Y1 Z1'"},
      {"scene 1\nframe\nbox 1 2 3 4 5 x\n", 3, "'box' takes numbers in mm, found 'x'"},
      {"scene 1\ncylinder 0 0 2000 0 500\nframe\n", 2, "radius and height must be more than 0"},
      {"scene 1\ncylinder 0 0 2000 100 -1\nframe\n", 2, "radius and height"},
      {"scene 1\ncylinder 0 0 2000 100\nframe\n", 2, "'cylinder X Y Z RADIUS HEIGHT'"},
      {"scene 1\nrecording\nframe\n", 2, "'recording FILE.oni|FOLDER'"},
      {"scene 1\nrecording a b\nframe\n", 2, "'recording FILE.oni|FOLDER'"},
      {"scene 1\nframe\nrecording a.oni\n", 3, "before the first 'frame'"},
      {"scene 1\ndepth-file a.raw\nframe\n", 2, "must follow a 'frame'"},
      {"scene 1\nframe\ndepth-file a.raw\ndepth-file b.raw\n", 4, "once per frame"},
      {"scene 1\nframe\ndepth-file a.raw\ndepth-fill 0\n", 4, "either 'depth-file' or 'depth-fill'"},
      {"scene 1\nframe\ndepth-fill 0\ndepth-file a.raw\n", 4, "either 'depth-file' or 'depth-fill'"},
      {"scene 1\nframe\ndepth-fill 65536\n", 3, "depth-fill takes a whole number of mm from 0 to 65535"},
      {"scene 1\ndepth-fill 5\nframe\n", 2, "must follow a 'frame'"},
  };
  for (const Case& c : cases) {
    Scene s;
    SceneError e;
    EXPECT_FALSE(parseScene(c.text, "bad.scene", s, e)) << c.text;
    EXPECT_EQ(e.line, c.line) << c.text << " -> " << e.message();
    EXPECT_NE(e.problem.find(c.problem), std::string::npos) << c.text << " -> " << e.message();
    EXPECT_EQ(e.message().rfind("bad.scene:" + std::to_string(c.line) + ": ", 0), 0u) << e.message();
  }
}

// Enumeration reads only the settings: the frames may be long, or wrong.
TEST(SceneParse, HeaderOnlyStopsAtTheFirstFrame) {
  Scene s;
  SceneError e;
  // The last argument asks for the settings only. "not a statement" would fail a full parse, so
  // success shows that nothing after 'frame' was judged.
  ASSERT_TRUE(parseScene("scene 1\ndepth-only on\nframe\nnot a statement\n", "t", s, e, true)) << e.message();
  EXPECT_TRUE(s.depthOnly);
  // A header without any 'frame' is accepted in this mode, though a full parse refuses it.
  ASSERT_TRUE(parseScene("scene 1\ndepth-only on\n", "t", s, e, true)) << e.message();
  // The settings themselves are still checked as strictly as in a full parse.
  EXPECT_FALSE(parseScene("scene 1\ndepth-only maybe\nframe\n", "t", s, e, true));
}

TEST(SceneParse, LongGarbageIsShortenedInTheMessage) {
  Scene s;
  SceneError e;
  // The garbage is one word of 100000 characters, the kind of word that messages quote. The limit
  // of 200 leaves room for the place and the explanation but not for the whole word.
  ASSERT_FALSE(parseScene("scene 1\n" + std::string(100000, 'x') + "\n", "t", s, e));
  EXPECT_LT(e.message().size(), 200u);
}

class SceneFile : public ::testing::Test {
 protected:
  // The prefix keeps these files apart from others in the shared temporary folder.
  std::string path(const char* name) { return ::testing::TempDir() + "simsensor_scene_test_" + name; }
};

TEST_F(SceneFile, MissingHugeAndGoodFiles) {
  Scene s;
  SceneError e;
  EXPECT_FALSE(loadSceneFile(path("does-not-exist"), s, e));
  EXPECT_EQ(e.line, 0u);
  EXPECT_NE(e.message().find("does-not-exist: cannot open the file"), std::string::npos) << e.message();

  EXPECT_FALSE(loadSceneFile(::testing::TempDir(), s, e));  // a folder

  const std::string huge = path("huge");
  {
    // Seeking past the limit and writing one byte gives a file of kMaxSceneBytes + 11 bytes
    // without writing all of them; the gap reads as zeros. The enclosing block closes the stream,
    // so the full size is on disk before the file is loaded.
    std::ofstream out(huge, std::ios::binary);
    out << "scene 1\nframe\n";
    out.seekp(static_cast<std::streamoff>(kMaxSceneBytes) + 10);
    out << "\n";
  }
  EXPECT_FALSE(loadSceneFile(huge, s, e));
  EXPECT_NE(e.message().find("too large"), std::string::npos) << e.message();
  std::remove(huge.c_str());

  const std::string good = path("good");
  // The unnamed stream closes at the end of the statement, so the load that follows sees the whole
  // text.
  std::ofstream(good) << "scene 1\nframe\nuser 3" << coords() << "\n";
  ASSERT_TRUE(loadSceneFile(good, s, e)) << e.message();
  EXPECT_EQ(s.frames.at(0).users.at(0).id, 3u);
  // baseDir has no slash at its end: folder, slash and file name together must give back the path
  // that was loaded.
  EXPECT_EQ(s.baseDir + "/simsensor_scene_test_good", good);  // where the scene's own files are
  std::remove(good.c_str());
}

// Only regular files are read: a FIFO would block the reading thread until a writer came (for ever,
// in a tracker), and devices such as /dev/zero never end.
TEST_F(SceneFile, AnythingButARegularFileIsNamedForWhatItIs) {
  const std::string fifo = path("fifo");
  // A FIFO left by an interrupted run would make mkfifo fail because the name exists.
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  // The result of mkdir is not checked, since a folder left from an earlier run serves just as
  // well.
  const std::string folder = ::testing::TempDir() + "simsensor_scene_test_folder";
  ::mkdir(folder.c_str(), 0700);
  struct Case {
    std::string path;
    const char* kind;
  } cases[] = {
      {fifo, "a FIFO"},
      {folder, "a directory"},
      {"/dev/zero", "a character device"},
      {"/dev/urandom", "a character device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Scene s;
    SceneError e;
    // A reader that blocks is a failure, not a hung test: after a while a writer comes and goes, so
    // that the read ends.
    auto loading = std::async(std::launch::async, [&] { return loadSceneFile(c.path, s, e); });
    // Opening a FIFO for writing releases a reader waiting in open, and closing it again gives
    // that reader end of file. O_NONBLOCK makes the open fail at once, instead of blocking this
    // thread too, when no reader is there.
    if (loading.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
      ADD_FAILURE() << "blocked";
      ::close(::open(c.path.c_str(), O_WRONLY | O_NONBLOCK));
    }
    // get() waits for the loading thread to finish. It must come before e is read, because the
    // thread writes to s and e through references.
    EXPECT_FALSE(loading.get());
    EXPECT_EQ(e.message(), c.path + ": not a regular file (" + c.kind + ")");
  }
  std::remove(fifo.c_str());
  ::rmdir(folder.c_str());
}

TEST(SceneParse, AFrameHoldsAtMostFifteenUsers) {
  // User u stands on line u + 2, after 'scene 1' and 'frame'. A second, empty frame follows, so
  // the full frame is not simply ended by the end of the text.
  auto frameOf = [](int users) {
    std::string text = "scene 1\nframe\n";
    for (int u = 1; u <= users; ++u) text += "user " + std::to_string(u) + coords() + "\n";
    return text + "frame\n";
  };
  Scene s;
  SceneError e;
  ASSERT_TRUE(parseScene(frameOf(15), "t", s, e)) << e.message();
  EXPECT_EQ(s.frames.at(0).users.size(), 15u);
  for (int users : {16, 5000}) {
    EXPECT_FALSE(parseScene(frameOf(users), "many.scene", s, e));
    EXPECT_EQ(e.message(),
              "many.scene:18: more than 15 users in one frame (OpenNI's user trackers handle at most 15)");
  }
}

// Every list is allocated at its final size: growing by doubling left a 64 MiB scene of empty frames
// holding three times what it needs while it grew.
TEST(SceneParse, ListsAreAllocatedAtTheirFinalSize) {
  std::string text = "scene 1\n";
  // The counts include empty frames at the start, in a row and between full ones, and the maximum
  // of 15.
  const int users[] = {0, 3, 15, 1, 0, 0, 7, 2, 9, 0, 11};
  for (int n : users) {
    // The word "users" in the comment and the indent before each user line would mislead a count
    // made by plain text search; the sizes must come from the real statements.
    text += "frame  # users: " + std::to_string(n) + "\n";
    for (int u = 1; u <= n; ++u) text += "  user " + std::to_string(u) + coords() + "\n";
  }
  Scene s;
  SceneError e;
  ASSERT_TRUE(parseScene(text, "t", s, e)) << e.message();
  ASSERT_EQ(s.frames.size(), std::size(users));
  // Eleven frames added one at a time with doubling would end at a capacity of 16, so equality
  // shows that the size was known beforehand. The same holds below for a frame of 3 users, which
  // would end at 4.
  EXPECT_EQ(s.frames.capacity(), s.frames.size());
  for (size_t f = 0; f < s.frames.size(); ++f) {
    EXPECT_EQ(s.frames[f].users.size(), static_cast<size_t>(users[f])) << f;
    EXPECT_EQ(s.frames[f].users.capacity(), s.frames[f].users.size()) << f;
  }
}

// A frame of users only holds nothing else (a long scene of plain frames stays small: the size of a
// frame is checked where it is declared); a copied frame has its extras copied, not shared.
TEST(SceneParse, PlainFramesHoldNoExtrasAndCopiesOwnTheirs) {
  Scene s;
  SceneError e;
  ASSERT_TRUE(parseScene("scene 1\nframe\n" + std::string("user 1") + coords() + "\nframe\nstall 5\nframe\n",
                         "t", s, e))
      << e.message();
  ASSERT_EQ(s.frames.size(), 3u);
  EXPECT_FALSE(s.frames[0].hasExtras());
  EXPECT_TRUE(s.frames[1].hasExtras());
  EXPECT_FALSE(s.frames[2].hasExtras());
  // extras() can be read on a frame that has none and then gives the defaults. The 5 ms stall of
  // the frame before must not carry over.
  EXPECT_EQ(s.frames[2].extras().stallMs, 0u);
  SceneFrame copy = s.frames[1];
  // more() gives extras that can be changed. If the copy shared them with its source, the 7 would
  // show up in s.frames[1].
  copy.more().stallMs = 7;
  EXPECT_EQ(s.frames[1].extras().stallMs, 5u);
  // Here the target already has extras and the source has none: assignment must drop the old ones,
  // not leave the 7 behind.
  copy = s.frames[0];
  EXPECT_FALSE(copy.hasExtras());
  EXPECT_EQ(copy.users.size(), 1u);
}

// The tool that writes the default scene relies on this: written and read back, nothing changes.
TEST(SceneWrite, DefaultSceneSurvivesARoundTrip) {
  const Scene original = makeDefaultScene();
  Scene back;
  SceneError e;
  ASSERT_TRUE(parseScene(formatScene(original), "default", back, e)) << e.message();
  EXPECT_EQ(back.rate, original.rate);
  EXPECT_EQ(back.loop, original.loop);
  EXPECT_EQ(back.jointMask, original.jointMask);
  EXPECT_EQ(back.calibrationFrames, original.calibrationFrames);
  EXPECT_EQ(back.calibration, original.calibration);
  ASSERT_EQ(back.frames.size(), original.frames.size());
  for (size_t f = 0; f < original.frames.size(); ++f) {
    ASSERT_EQ(back.frames[f].users.size(), original.frames[f].users.size()) << f;
    for (size_t u = 0; u < original.frames[f].users.size(); ++u) {
      const SceneUser& a = original.frames[f].users[u];
      const SceneUser& b = back.frames[f].users[u];
      ASSERT_EQ(a.id, b.id);
      // Compared as bytes, so a coordinate that came back one rounding step off, or a -0 that lost
      // its sign, fails.
      ASSERT_EQ(0, std::memcmp(a.joints.data(), b.joints.data(), sizeof a.joints)) << "frame " << f;
    }
  }
}

// A scene that uses every statement with values other than the defaults, written as formatScene
// writes it: read and written back it must come out whole, so a statement the writer forgets fails.
std::string EveryWordScene(const std::string& rate) {
  auto user = [](int id, float base) {
    std::string line = "user " + std::to_string(id);
    char buf[32];
    for (int j = 1; j <= kJointCount; ++j) {
      // Exact in binary, printed the same by %.9g; -0 keeps its sign.
      const float xyz[3] = {base + 0.5f * static_cast<float>(j),
                            j == 1 ? -0.0f : -1.25f * static_cast<float>(j),
                            2000.0f + 0.125f * static_cast<float>(j)};
      // For base 10, joint 1 becomes " 10.5 -0 2000.125". The text must match what formatScene
      // prints character by character, so a value that prints differently after a round trip
      // cannot be used here.
      for (float v : xyz) {
        std::snprintf(buf, sizeof buf, " %.9g", static_cast<double>(v));
        line += buf;
      }
    }
    return line + "\n";
  };
  // The order of the statements matters, since the test compares the whole text with formatScene's
  // output. So do the "# 0" and "# 1" after 'frame': the parser drops comments, so the writer has
  // to produce them from the frame's index.
  return "scene 1\n"
         "rate " +
         rate +
         "\n"
         "loop on\n"
         "joints 1 2 3 6 9 12 24\n"
         "calibration-frames 7\n"
         "calibration 1 fail ok\n"
         "calibration 65535 fail\n"
         "pose-needed on\n"
         "depth-only on\n"
         "noise off\n"
         "noise-seed 9\n"
         "floor -1250.5\n"
         "wall none\n"
         "side-walls 2000\n"
         "tilt -7.5\n"
         "recording rec/room.oni\n"
         "box -500 -1000 2000 500 -250 2600\n"
         "cylinder 1 2 3 4 5\n"
         "frame  # 0\n"
         "fail update\n"
         "fail users\n"
         "stall 250\n"
         "depth-file frames/a.gz\n"
         "box 0 0 1000 10 10 1010\n" +
         user(1, 10.0f) + user(65535, -300.0f) +
         "frame  # 1\n"
         "depth-fill 0\n" +
         user(2, 4.5f);
}

TEST(SceneWrite, EveryStatementSurvivesARoundTripWhole) {
  // A number and 'lockstep' are two forms of the same statement, so one scene cannot show both.
  for (const std::string rate : {"lockstep", "25"}) {
    const std::string text = EveryWordScene(rate);
    // Guards the scene text itself: a word added to sceneStatementWords fails here until
    // EveryWordScene uses it. The space after the word keeps 'noise-seed' from passing for
    // 'noise', or 'calibration-frames' for 'calibration'.
    for (std::string_view word : sceneStatementWords())
      EXPECT_NE(text.find(std::string(word) + " "), std::string::npos)
          << "the scene does not use '" << word << "'";
    Scene s;
    SceneError e;
    ASSERT_TRUE(parseScene(text, "every-word", s, e)) << e.message();
    EXPECT_EQ(formatScene(s), text) << "rate " << rate;
  }
}

}  // namespace
}  // namespace simsensor

namespace simsensor {
namespace {

// Every depth statement, written and read back, gives the same scene.
TEST(SceneWrite, DepthStatementsSurviveARoundTrip) {
  // Values such as 7.3, 0.1 and 3100.7 have no exact binary form, unlike those in EveryWordScene,
  // so they come back the same only if the writer prints enough digits.
  const std::string text =
      "scene 1\ndepth-only on\nnoise off\nnoise-seed 77\nfloor -1234.5\nwall none\nside-walls 1800.25\n"
      "tilt 7.3\nrecording rec/x.oni\nbox -1 -2 3000 4 5 3100.7\ncylinder 0.1 -1000 2500 300 750\n"
      "frame\nbox 1 2 3 4 5 6\ncylinder 1 2 3 4 5\nframe\ndepth-fill 0\nframe\n";
  Scene a, b;
  SceneError e;
  ASSERT_TRUE(parseScene(text, "t", a, e)) << e.message();
  // The second scene is read from the written form of the first, and the two are compared by
  // value. The text above need not be laid out as formatScene would do it.
  ASSERT_TRUE(parseScene(formatScene(a), "t", b, e)) << e.message() << "\n" << formatScene(a);
  EXPECT_EQ(b.depthOnly, a.depthOnly);
  EXPECT_EQ(b.noise, a.noise);
  EXPECT_EQ(b.noiseSeed, a.noiseSeed);
  EXPECT_EQ(b.floorY, a.floorY);
  EXPECT_EQ(b.wallZ, a.wallZ);
  EXPECT_EQ(b.sideWallX, a.sideWallX);
  EXPECT_EQ(bits(b.tiltDeg), bits(a.tiltDeg));
  EXPECT_EQ(b.recording, a.recording);
  EXPECT_EQ(b.objects, a.objects);
  ASSERT_EQ(b.frames.size(), 3u);
  // The three frames differ on purpose: objects without a fill, a fill of 0, and neither. A writer
  // that took 0 for unset would make the second come back like the third.
  for (size_t f = 0; f < 3; ++f) {
    EXPECT_EQ(b.frames[f].extras().objects, a.frames[f].extras().objects) << f;
    EXPECT_EQ(b.frames[f].extras().depthFill, a.frames[f].extras().depthFill) << f;
  }
  // Unset noise stays unset (it follows depth-only), and a depth file comes back by its name.
  ASSERT_TRUE(parseScene("scene 1\nframe\ndepth-file d/f.gz\n", "t", a, e));
  ASSERT_TRUE(parseScene(formatScene(a), "t", b, e)) << e.message();
  EXPECT_FALSE(b.noise);
  EXPECT_EQ(b.frames[0].extras().depthFile, "d/f.gz");
}

}  // namespace
}  // namespace simsensor
