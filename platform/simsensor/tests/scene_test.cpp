// The scene file reader: what it accepts, bit-exact coordinates, and the message for every kind of
// bad file.
#include "default_scene.h"
#include "scene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace simsensor {
namespace {

// 72 coordinates: joint j at (j, 10 j, 2000 + j) mm.
std::string coords() {
  std::string s;
  for (int j = 1; j <= kJointCount; ++j)
    s += " " + std::to_string(j) + " " + std::to_string(10 * j) + " " + std::to_string(2000 + j);
  return s;
}

uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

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
  EXPECT_FALSE(s.deliversJoint(0));
  EXPECT_FALSE(s.deliversJoint(25));
  EXPECT_TRUE(s.calibrationSucceeds(1, 0));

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
      "user 5" + coords() + "\n"
      "user 2" + coords() + "\n"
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
  EXPECT_FALSE(s.calibrationSucceeds(2, 0));
  EXPECT_FALSE(s.calibrationSucceeds(2, 1));
  EXPECT_TRUE(s.calibrationSucceeds(2, 2));
  EXPECT_TRUE(s.calibrationSucceeds(2, 9));   // the last outcome repeats
  EXPECT_FALSE(s.calibrationSucceeds(3, 9));
  EXPECT_TRUE(s.calibrationSucceeds(4, 0));   // not listed: ok
  ASSERT_EQ(s.frames.size(), 3u);
  ASSERT_EQ(s.frames[0].users.size(), 2u);
  EXPECT_EQ(s.frames[0].users[0].id, 5u);  // file order
  EXPECT_EQ(s.frames[0].users[1].id, 2u);
  EXPECT_EQ(s.frames[0].users[1].joints[23].z, 2024.0f);
  EXPECT_TRUE(s.frames[1].failUpdate);
  EXPECT_TRUE(s.frames[1].users.empty());
  EXPECT_TRUE(s.frames[2].failUsers);
  EXPECT_EQ(s.frames[2].stallMs, 250u);

  ASSERT_TRUE(parseScene("scene 1\nrate 60\nframe\n", "t", s, e));
  EXPECT_FALSE(s.lockstep);
  EXPECT_EQ(s.rate, 60u);
}

// Each coordinate is the 32-bit float nearest to the decimal written, not a double rounded again.
TEST(SceneParse, CoordinatesAreTheNearestFloat) {
  struct Case {
    const char* text;
    uint32_t expected;
  } cases[] = {
      {"0.1", 0x3dcccccdu},
      {"-123.456", 0xc2f6e979u},
      {"2250", 0x450ca000u},
      {"1e-3", 0x3a83126fu},
      {"16777217", 0x4b800000u},           // halfway: to even
      {"16777217.000000001", 0x4b800001u}, // just past halfway: up, where a double would tie
      {"-0", 0x80000000u},
      {"+3.5", 0x40600000u},
  };
  for (const Case& c : cases) {
    std::string line = "user 1";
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
  struct Case {
    std::string text;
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
      {"scene 1\nframe\nuser 1" + coords().replace(coords().rfind(' '), std::string::npos, " 20x24") + "\n", 3,
       "joint 24 z: not a finite number: '20x24'"},
      {"scene 1\nframe\nuser 1 nan" + coords().substr(coords().find(' ', 1)) + "\n", 3, "joint 1 x: not a finite number"},
      {"scene 1\nframe\nuser 1 1e39" + coords().substr(coords().find(' ', 1)) + "\n", 3, "joint 1 x: not a finite number"},
      {"scene 1\nframe\nuser 1 0x10" + coords().substr(coords().find(' ', 1)) + "\n", 3, "not a finite number"},
      {"scene 1\nframe\n" + user + "\n" + user + "\n", 4, "appears twice"},
      {"scene 1\nframe\nfail sometimes\n", 3, "'update' or 'users'"},
      {"scene 1\nframe\nstall -5\n", 3, "stall takes"},
      {"scene 1\nframe\nstall 60001\n", 3, "stall takes"},
      {std::string("scene 1\nfr\0me\n", 14), 2, "not text"},
  };
  for (const Case& c : cases) {
    Scene s;
    SceneError e;
    EXPECT_FALSE(parseScene(c.text, "bad.scene", s, e)) << c.text;
    EXPECT_EQ(e.file, "bad.scene") << c.text;
    EXPECT_EQ(e.line, c.line) << c.text << " -> " << e.message();
    EXPECT_NE(e.problem.find(c.problem), std::string::npos) << c.text << " -> " << e.message();
    const std::string where = c.line ? "bad.scene:" + std::to_string(c.line) + ": " : "bad.scene: ";
    EXPECT_EQ(e.message().rfind(where, 0), 0u) << e.message();
  }
}

TEST(SceneParse, LongGarbageIsShortenedInTheMessage) {
  Scene s;
  SceneError e;
  ASSERT_FALSE(parseScene("scene 1\n" + std::string(100000, 'x') + "\n", "t", s, e));
  EXPECT_LT(e.message().size(), 200u);
}

class SceneFile : public ::testing::Test {
 protected:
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
    std::ofstream out(huge, std::ios::binary);
    out << "scene 1\nframe\n";
    out.seekp(static_cast<std::streamoff>(kMaxSceneBytes) + 10);
    out << "\n";
  }
  EXPECT_FALSE(loadSceneFile(huge, s, e));
  EXPECT_NE(e.message().find("too large"), std::string::npos) << e.message();
  std::remove(huge.c_str());

  const std::string good = path("good");
  std::ofstream(good) << "scene 1\nframe\nuser 3" << coords() << "\n";
  ASSERT_TRUE(loadSceneFile(good, s, e)) << e.message();
  EXPECT_EQ(s.frames.at(0).users.at(0).id, 3u);
  std::remove(good.c_str());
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
      const float xyz[3] = {base + 0.5f * static_cast<float>(j), j == 1 ? -0.0f : -1.25f * static_cast<float>(j),
                            2000.0f + 0.125f * static_cast<float>(j)};
      for (float v : xyz) {
        std::snprintf(buf, sizeof buf, " %.9g", static_cast<double>(v));
        line += buf;
      }
    }
    return line + "\n";
  };
  return "scene 1\n"
         "rate " + rate + "\n"
         "loop on\n"
         "joints 1 2 3 6 9 12 24\n"
         "calibration-frames 7\n"
         "calibration 1 fail ok\n"
         "calibration 65535 fail\n"
         "pose-needed on\n"
         "frame  # 0\n"
         "fail update\n"
         "fail users\n"
         "stall 250\n" +
         user(1, 10.0f) + user(65535, -300.0f) +
         "frame  # 1\n" +
         user(2, 4.5f);
}

TEST(SceneWrite, EveryStatementSurvivesARoundTripWhole) {
  for (const std::string rate : {"lockstep", "25"}) {
    const std::string text = EveryWordScene(rate);
    for (std::string_view word : sceneStatementWords())
      EXPECT_NE(text.find(std::string(word) + " "), std::string::npos) << "the scene does not use '" << word << "'";
    Scene s;
    SceneError e;
    ASSERT_TRUE(parseScene(text, "every-word", s, e)) << e.message();
    EXPECT_EQ(formatScene(s), text) << "rate " << rate;
  }
}

}  // namespace
}  // namespace simsensor
