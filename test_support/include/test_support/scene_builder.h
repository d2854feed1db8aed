// Scene files written in code: bodies of 24 joints and a builder for the scene text.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace test_support {

struct Point {
  float x, y, z;  // mm
};

// 24 joint positions in OpenNI joint-number order (index = joint number - 1).
using Body = std::array<Point, 24>;

// A standing body whose waist is at (x, z) mm; every joint distinct, all coordinates well away from
// zero so that the filter's first median jumps straight to them.
Body StandingBody(float x, float z, float height = 1.0f);

// Scene text: "scene 1", the rate line ("rate lockstep" unless Rate says otherwise), the header
// lines, then the frames. Coordinates are written with 9 significant digits: they read back exact.
class SceneBuilder {
 public:
  SceneBuilder& Rate(const std::string& rate);    // "lockstep", "30", ...; "" writes no rate line
  SceneBuilder& Header(const std::string& line);  // e.g. "joints 2 3", "calibration 1 fail ok"
  SceneBuilder& Frame();
  SceneBuilder& User(int id, const Body& body);
  SceneBuilder& FrameLine(const std::string& line);  // e.g. "stall 5000", "fail update"
  // The same frame (users and all) n more times.
  SceneBuilder& Repeat(int n);
  std::string Text() const;

 private:
  std::string rate_ = "lockstep";
  std::vector<std::string> header_;
  std::vector<std::vector<std::string>> frames_;
};

}  // namespace test_support
