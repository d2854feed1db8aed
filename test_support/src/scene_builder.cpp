/*
 * Collects a scene as lists of lines and joins them into text on request. User, FrameLine and
 * Repeat work on the latest frame, so Frame must come before them; Text changes nothing and can be
 * called at any stage.
 */
#include "test_support/scene_builder.h"

#include <sstream>

namespace test_support {

namespace {
constexpr int kWaistJoint = 4;  // OpenNI's joint number
}

Body StandingBody(float x, float z, float height) {
  Body body;
  for (int j = 0; j < 24; ++j) {
    // Every joint distinct, and no coordinate within 0.1 m of zero (for x >= 0).
    const float n = static_cast<float>(j + 1);
    // Joint 24 gets the lowest y: 1500 - 1272 = 228 mm at height 1, 114 mm at height 0.5.
    body[j] = Point{x + 100.0f + 41.0f * n, height * (1500.0f - 53.0f * n), z + 11.0f * n};
  }
  // The waist's computed point is replaced so that x and z are exactly what the caller gave.
  body[kWaistJoint - 1] = Point{x, height * 1000.0f, z};
  return body;
}

SceneBuilder& SceneBuilder::Rate(const std::string& rate) {
  rate_ = rate;
  return *this;
}

SceneBuilder& SceneBuilder::Header(const std::string& line) {
  header_.push_back(line);
  return *this;
}

SceneBuilder& SceneBuilder::Frame() {
  frames_.push_back({});
  return *this;
}

SceneBuilder& SceneBuilder::User(int id, const Body& body) {
  std::ostringstream line;
  line.precision(9);
  line << "user " << id;
  for (const Point& p : body) line << ' ' << p.x << ' ' << p.y << ' ' << p.z;
  frames_.back().push_back(line.str());
  return *this;
}

SceneBuilder& SceneBuilder::FrameLine(const std::string& line) {
  frames_.back().push_back(line);
  return *this;
}

SceneBuilder& SceneBuilder::Repeat(int n) {
  for (int i = 0; i < n; ++i) frames_.push_back(frames_.back());
  return *this;
}

std::string SceneBuilder::Text() const {
  std::string text = "scene 1\n";
  if (!rate_.empty()) text += "rate " + rate_ + "\n";
  for (const auto& h : header_) text += h + "\n";
  for (const auto& f : frames_) {
    text += "frame\n";
    for (const auto& line : f) text += line + "\n";
  }
  return text;
}

}  // namespace test_support
