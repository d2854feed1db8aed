// The depth picture of users whose joints lie anywhere a float reaches: the scene reader takes any
// finite coordinate, so drawing must not convert a huge one to an integer that cannot hold it.
#include "default_scene.h"
#include "render.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A slimmer or stouter person: the body's girth scales the drawn thickness and nothing else. The
// chest's surface in front of the torso joint lies one torso radius (150 mm at average build) nearer.
TEST(Render, BodyGirthScalesTheThicknessOfTheBody) {
  const SceneUser standing = makeDefaultScene().frames.at(0).users.at(0);
  const Position torso = standing.joints[3 - 1];
  constexpr uint32_t kWidth = 320, kHeight = 240;
  const double fx = kWidth / (2.0 * std::tan(kHorizontalFov / 2)),
               fy = kHeight / (2.0 * std::tan(kVerticalFov / 2));
  const double u = kWidth / 2.0 + torso.x * fx / torso.z, v = kHeight / 2.0 - torso.y * fy / torso.z;
  const size_t at = static_cast<size_t>(v) * kWidth + static_cast<size_t>(u);
  const Scene scene;
  SceneFrame frame;
  frame.users.push_back(standing);
  std::vector<uint16_t> depth, labels;
  Renderer{}.render(scene, &frame, kWidth, kHeight, depth, labels);
  const std::vector<uint16_t> averageDepth = depth, averageLabels = labels;
  const auto bodyPixels = [](const std::vector<uint16_t>& l) {
    return std::count_if(l.begin(), l.end(), [](uint16_t id) { return id != 0; });
  };
  const struct {
    double girth;
    double chestDepth;  // mm, at the torso joint's pixel
  } cases[] = {{1.0, torso.z - 150.0}, {0.8, torso.z - 120.0}, {0.6, torso.z - 90.0}, {1.2, torso.z - 180.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("girth " + std::to_string(c.girth));
    Renderer(c.girth).render(scene, &frame, kWidth, kHeight, depth, labels);
    EXPECT_NEAR(depth.at(at), c.chestDepth, 3.0);  // the pixel's centre is a little off the joint's
    EXPECT_EQ(labels.at(at), standing.id);
    const double share =
        static_cast<double>(bodyPixels(labels)) / static_cast<double>(bodyPixels(averageLabels));
    if (c.girth < 1) {
      EXPECT_LT(share, 0.5 + c.girth / 2) << "body pixels against average build";
    }
    if (c.girth > 1) {
      EXPECT_GT(share, 1.0);
    }
    if (c.girth == 1.0) {
      EXPECT_EQ(depth, averageDepth);  // the default is exactly the average build
      EXPECT_EQ(labels, averageLabels);
    }
  }
}

// Objects far beside, above or below the picture (the scene takes any finite coordinate) draw
// nothing and leave the rest of the picture as it was.
TEST(Render, ObjectsFarOutsideThePictureDrawNothing) {
  constexpr uint32_t kWidth = 160, kHeight = 120;
  auto box = [](Position a, Position b) { return SceneObject{SceneObject::Kind::kBox, a, b}; };
  const SceneObject cases[] = {
      box({1e20f, 0, 1000}, {2e20f, 100, 2000}),
      box({-2e20f, 0, 1000}, {-1e20f, 100, 2000}),
      box({0, 1e20f, 1000}, {100, 2e20f, 2000}),
      box({0, -2e20f, 1000}, {100, -1e20f, 2000}),
      box({FLT_MAX, 0, 1000}, {FLT_MAX, 100, 2000}),
      {SceneObject::Kind::kCylinder, {3e30f, 0, 3000}, {500, 1800, 0}},
  };
  const Scene empty;
  std::vector<uint16_t> room, labels, depth;
  Renderer{}.render(empty, nullptr, kWidth, kHeight, room, labels);
  for (const SceneObject& o : cases) {
    SCOPED_TRACE("object at " + std::to_string(o.a.x) + " " + std::to_string(o.a.y));
    Scene withObject;  // in the scene itself (the background)
    withObject.objects.push_back(o);
    Renderer{}.render(withObject, nullptr, kWidth, kHeight, depth, labels);
    EXPECT_EQ(depth, room);
    SceneFrame frame;  // in one frame only
    frame.more().objects.push_back(o);
    Renderer{}.render(empty, &frame, kWidth, kHeight, depth, labels);
    EXPECT_EQ(depth, room);
  }
}

// Each user's pixel shows a part of the body: along each bone the bone's own part (the upper arm
// near the elbow: hanging, its upper half lies behind the chest's flank), with
// every joint of the scene and with the 15 a recording has (no wrists, collars, waist or ankles: an
// elbow joined straight to the hand still draws a forearm, its end the hand).
TEST(Render, EachUserPixelShowsThePartOfTheBodyItIs) {
  // A metre farther back than the default scene's person, so that the feet are in the picture.
  SceneUser standing = makeDefaultScene().frames.at(0).users.at(0);
  for (Position& p : standing.joints) p.z += 1000;
  constexpr uint32_t kWidth = 320, kHeight = 240;
  const double fx = kWidth / (2.0 * std::tan(kHorizontalFov / 2)),
               fy = kHeight / (2.0 * std::tan(kVerticalFov / 2));
  // The pixel of the point share t of the way from joint a to joint b.
  const auto pixelAt = [&](int a, int b, double t) {
    const Position& p = standing.joints[a - 1];
    const Position& q = standing.joints[b - 1];
    const double x = p.x + (q.x - p.x) * t, y = p.y + (q.y - p.y) * t, z = p.z + (q.z - p.z) * t;
    return static_cast<size_t>(kHeight / 2.0 - y * fy / z) * kWidth +
           static_cast<size_t>(kWidth / 2.0 + x * fx / z);
  };
  const struct {
    int a, b;
    double t;
    BodyPart part;
  } cases[] = {
      {1, 1, 0, BodyPart::Head},
      {2, 3, 0.5, BodyPart::UpperTrunk},
      {3, 17, 0.6, BodyPart::LowerTrunk},
      {6, 7, 0.85, BodyPart::LeftUpperArm},
      {7, 9, 0.4, BodyPart::LeftForearm},
      {7, 9, 1, BodyPart::LeftHand},
      {12, 13, 0.85, BodyPart::RightUpperArm},
      {13, 15, 0.4, BodyPart::RightForearm},
      {13, 15, 1, BodyPart::RightHand},
      {17, 18, 0.5, BodyPart::LeftThigh},
      {18, 20, 0.4, BodyPart::LeftShin},
      {18, 20, 1, BodyPart::LeftFoot},
      {21, 22, 0.5, BodyPart::RightThigh},
      {22, 24, 0.4, BodyPart::RightShin},
      {22, 24, 1, BodyPart::RightFoot},
  };
  constexpr uint32_t kRecordedJoints = 1u << 1 | 1u << 2 | 1u << 3 | 1u << 6 | 1u << 7 | 1u << 9 | 1u << 12 |
                                       1u << 13 | 1u << 15 | 1u << 17 | 1u << 18 | 1u << 20 | 1u << 21 |
                                       1u << 22 | 1u << 24;
  for (const uint32_t mask : {Scene{}.jointMask, kRecordedJoints}) {
    SCOPED_TRACE(mask == kRecordedJoints ? "15 joints" : "every joint");
    Scene scene;
    scene.jointMask = mask;
    SceneFrame frame;
    frame.users.push_back(standing);
    std::vector<uint16_t> depth, labels;
    std::vector<BodyPart> parts;
    Renderer().render(scene, &frame, kWidth, kHeight, depth, labels, nullptr, &parts);
    ASSERT_EQ(parts.size(), labels.size());
    for (size_t i = 0; i < parts.size(); ++i)
      ASSERT_EQ(parts[i] == BodyPart::None, labels[i] == 0) << "pixel " << i;
    for (const auto& c : cases)
      EXPECT_EQ(static_cast<int>(parts.at(pixelAt(c.a, c.b, c.t))), static_cast<int>(c.part))
          << "joints " << c.a << "-" << c.b << " at " << c.t;
  }
}

}  // namespace
}  // namespace simsensor
