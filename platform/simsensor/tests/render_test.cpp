// The depth picture of users whose joints lie anywhere a float reaches: the scene reader takes any
// finite coordinate, so drawing must not convert a huge one to an integer that cannot hold it.
#include "default_scene.h"
#include "render.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace simsensor {
namespace {

TEST(Render, JointsFarAwayDrawTheRestOfTheBody) {
  const SceneUser standing = makeDefaultScene().frames.at(0).users.at(0);
  const Position torso = standing.joints[3 - 1];
  constexpr uint32_t kWidth = 320, kHeight = 240;
  // The torso's pixel, by the projection the renderer uses.
  const double fx = kWidth / (2.0 * std::tan(kHorizontalFov / 2)),
               fy = kHeight / (2.0 * std::tan(kVerticalFov / 2));
  const size_t at = static_cast<size_t>(kHeight / 2.0 - torso.y * fy / torso.z) * kWidth +
                    static_cast<size_t>(kWidth / 2.0 + torso.x * fx / torso.z);
  struct Case {
    int joint;
    Position where;
  } cases[] = {
      {15, {1e12f, 0, 2000}}, {15, {-1e12f, 0, 2000}},          {15, {0, 1e12f, 2000}},
      {15, {0, 0, 1e12f}},    {1, {FLT_MAX, FLT_MAX, FLT_MAX}}, {20, {-FLT_MAX, -FLT_MAX, FLT_MAX}},
      {24, {0, 0, -FLT_MAX}},
  };
  Renderer renderer;
  const Scene scene;  // all 24 joints, the default room
  std::vector<uint16_t> depth, labels;
  for (const Case& c : cases) {
    SCOPED_TRACE("joint " + std::to_string(c.joint) + " at " + std::to_string(c.where.x) + " " +
                 std::to_string(c.where.y) + " " + std::to_string(c.where.z));
    SceneFrame frame;
    frame.users.push_back(standing);
    frame.users[0].joints[c.joint - 1] = c.where;
    renderer.render(scene, &frame, kWidth, kHeight, depth, labels);
    EXPECT_EQ(labels.at(at), standing.id);
    EXPECT_GT(depth.at(at), 0);
  }
}

}  // namespace
}  // namespace simsensor
