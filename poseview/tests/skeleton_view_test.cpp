// The skeleton view's mapping and dots, pixel for pixel, against golden pictures (no display
// needed), and the minimised-icon arithmetic of the main dialog.
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SkeletonView.h"
#include "dialog_testing/images.h"
#include "poseviewDlg.h"

namespace {

struct Joint {
  float x, y;  // as the library delivers them (y up)
};

// Draws a frame whose joints are `joints` repeated to fill the 20 slots, y negated as the binding
// hands it on, onto a canvas whose untouched pixels are grey.
std::unique_ptr<CDC> Draw(int width, int height, const std::vector<Joint>& joints) {
  SkeletonJoint frame[SKELETON_JOINT_COUNT] = {};
  for (int i = 0; i < SKELETON_JOINT_COUNT; ++i) {
    const Joint& j = joints[i % joints.size()];
    frame[i] = SkeletonJoint{j.x, -j.y, 0.0f, 0.0f};
  }
  auto dc = std::make_unique<CDC>(width, height, RGB(128, 128, 128));
  DrawSkeleton(*dc, width, height, frame);
  return dc;
}

// The green pixels' extent (left, top, right, bottom; right and bottom exclusive). A dot's green is
// its box less the one-pixel outline, so a dot in box (l, t, r, b) shows (l+1, t+1, r-1, b-1).
RECT GreenExtent(const CDC& dc) {
  RECT r{dc.Width(), dc.Height(), -1, -1};
  for (int y = 0; y < dc.Height(); ++y) {
    for (int x = 0; x < dc.Width(); ++x) {
      if (dc.GetPixel(x, y) != RGB(119, 255, 0)) continue;
      r.left = std::min(r.left, x);
      r.top = std::min(r.top, y);
      r.right = std::max(r.right, x + 1);
      r.bottom = std::max(r.bottom, y + 1);
    }
  }
  return r;
}

bool AllTouched(const CDC& dc) {
  for (int y = 0; y < dc.Height(); ++y) {
    for (int x = 0; x < dc.Width(); ++x) {
      if (!dc.IsTouched(x, y)) return false;
    }
  }
  return true;
}

TEST(SkeletonView, GoldenPictures) {
  struct Case {
    const char* golden;
    int width, height;
    std::vector<Joint> joints;
    RECT green;  // from the dot boxes the mapping must produce
  } cases[] = {
      // (0.5, 0.5) -> (150, 40), box (145, 35, 155, 45); (-0.25, -0.25) -> (90, 100), box (85, 95, 95, 105).
      {"canvas_220x160.png", 220, 160, {{0.5f, 0.5f}, {-0.25f, -0.25f}}, {86, 36, 154, 104}},
      // (-1.34375, 0) -> (2.5, 80): box (-2, 75, 7, 85), the left edge truncated towards zero.
      {"left_edge_220x160.png", 220, 160, {{-1.34375f, 0.0f}}, {0, 76, 6, 84}},
      // sy = 13 x 0.8 / 1.6 = 6.5 in double precision: (0, 1) -> (10, 0), box (5, -5, 15, 5).
      {"canvas_20x13.png", 20, 13, {{0.0f, 1.0f}}, {6, 0, 14, 4}},
      // The origin at the centre: box (95, 75, 105, 85).
      {"centre_200x160.png", 200, 160, {{0.0f, 0.0f}}, {96, 76, 104, 84}},
      // -1.2875f is -1.28750002384185791015625: x × 80 = -103.0000019..., rounded to the float -103
      // before 110 is added, maps to exactly 7 and gives the box (2, 75, 12, 85). Unrounded (in
      // double, or fused into one multiply-add) it maps to 6.9999981 and gives (1, 75, 11, 85).
      {"rounded_product_220x160.png", 220, 160, {{-1.2875f, 0.0f}}, {3, 76, 11, 84}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    const auto drawn = Draw(c.width, c.height, c.joints);
    const CDC& dc = *drawn;
    EXPECT_TRUE(AllTouched(dc)) << "the whole canvas is painted";
    const RECT g = GreenExtent(dc);
    EXPECT_EQ(g.left, c.green.left);
    EXPECT_EQ(g.top, c.green.top);
    EXPECT_EQ(g.right, c.green.right);
    EXPECT_EQ(g.bottom, c.green.bottom);
    EXPECT_EQ(dialog_testing::CompareWithGolden(dc, std::string(GOLDEN_DIR) + "/" + c.golden, ACTUAL_DIR),
              "");
  }
}

TEST(SkeletonView, NineWideBoxDiffersFromTheTenWideOne) {
  // The truncated edge gives a 9-pixel box; flooring would give (-3, 75, 7, 85).
  const auto truncated = Draw(220, 160, {{-1.34375f, 0.0f}});
  CDC floored(220, 160, RGB(128, 128, 128));
  CBrush black;
  black.CreateSolidBrush(RGB(0, 0, 0));
  CBrush green;
  green.CreateSolidBrush(RGB(119, 255, 0));
  floored.SelectObject(&black);
  floored.Rectangle(0, 0, 220, 160);
  floored.SelectObject(&green);
  floored.Ellipse(-3, 75, 7, 85);
  EXPECT_NE(dialog_testing::AsciiArt(*truncated), dialog_testing::AsciiArt(floored));
}

// A joint whose dot box no int can hold (NaN, infinite or huge coordinates) draws nothing, and the
// other joints are drawn as always.
TEST(SkeletonView, JointsBeyondAnyCanvasDrawNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::string expected = dialog_testing::AsciiArt(*Draw(220, 160, {{0.5f, 0.5f}}));
  const Joint cases[] = {
      {nan, 0.0f},
      {0.0f, nan},
      {inf, 0.0f},
      {-inf, 0.0f},
      {0.0f, inf},
      {1e30f, -1e30f},
      // x × 80 + 110 ± 5 just past the largest and the smallest int.
      {2.7e7f, 0.0f},
      {-2.7e7f, 0.0f},
      {0.0f, 2.7e7f},
      // Far off the canvas but within an int: drawn, and clipped away.
      {2.6e7f, 0.0f},
      {0.0f, -2.6e7f},
  };
  for (const Joint& bad : cases) {
    SCOPED_TRACE(std::to_string(bad.x) + ", " + std::to_string(bad.y));
    EXPECT_EQ(dialog_testing::AsciiArt(*Draw(220, 160, {{0.5f, 0.5f}, bad})), expected);
  }
}

TEST(MainDialog, MinimisedIconIsCentredWithHalvingTowardsZero) {
  struct Case {
    int client, icon, offset;
  } cases[] = {{0, 32, -15}, {1, 32, -15},  {2, 32, -14}, {31, 32, 0},
               {32, 32, 0},  {100, 32, 34}, {101, 32, 35}};
  for (const Case& c : cases) {
    EXPECT_EQ(CenteredIconOffset(c.client, c.icon), c.offset) << c.client << " " << c.icon;
  }
}

}  // namespace
