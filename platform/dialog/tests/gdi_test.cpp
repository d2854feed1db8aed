// The rasteriser's Windows semantics: exclusive right and bottom edges, outline in the current pen
// (black), inside in the selected brush, clipping, and the brush selection protocol.
#include <gtest/gtest.h>

#include "dialog/gdi.h"
#include "dialog_testing/images.h"

using dialog_testing::AsciiArt;

namespace {

// The extent of touched pixels as (left, top, right, bottom), right and bottom exclusive.
RECT TouchedExtent(const CDC& dc) {
  // Starts inside out, so the first touched pixel sets all four edges; with none touched the
  // result stays (width, height, -1, -1).
  RECT r{dc.Width(), dc.Height(), -1, -1};
  for (int y = 0; y < dc.Height(); ++y) {
    for (int x = 0; x < dc.Width(); ++x) {
      if (!dc.IsTouched(x, y)) continue;
      r.left = std::min(r.left, x);
      r.top = std::min(r.top, y);
      r.right = std::max(r.right, x + 1);
      r.bottom = std::max(r.bottom, y + 1);
    }
  }
  return r;
}

}  // namespace

TEST(Gdi, RectangleOutlinesInPenFillsWithBrushAndExcludesRightAndBottom) {
  // The blue background never shows in the art, since untouched pixels print as dots; a pixel
  // drawn in blue would print as '?'.
  CDC dc(7, 5, RGB(0, 0, 255));
  CBrush red;
  red.CreateSolidBrush(RGB(255, 0, 0));
  dc.SelectObject(&red);
  // Covers columns 1 to 5 and rows 1 to 3, which leaves columns 2 to 4 of row 2 for the brush.
  dc.Rectangle(1, 1, 6, 4);
  EXPECT_EQ(AsciiArt(dc),
            ".......\n"
            ".kkkkk.\n"
            ".krrrk.\n"
            ".kkkkk.\n"
            ".......\n");
  // Reversed edges draw the same figure.
  CDC reversed(7, 5, RGB(0, 0, 255));
  reversed.SelectObject(&red);
  // Rectangle swaps the edges back to (1, 1, 6, 4).
  reversed.Rectangle(6, 4, 1, 1);
  EXPECT_EQ(AsciiArt(reversed), AsciiArt(dc));
}

TEST(Gdi, EllipseFillsItsBoxSymmetrically) {
  CDC dc(12, 12, RGB(0, 0, 255));
  CBrush green;
  green.CreateSolidBrush(RGB(119, 255, 0));
  dc.SelectObject(&green);
  // Centre 6, radius 5: in row 1 the pixel at column 4 gives 0.3 squared + 0.9 squared = 0.90 and
  // belongs, column 3 gives 0.5 squared + 0.9 squared = 1.06 and does not, so the row holds
  // columns 4 to 7.
  dc.Ellipse(1, 1, 11, 11);
  EXPECT_EQ(AsciiArt(dc),
            "............\n"
            "....kkkk....\n"
            "..kkGGGGkk..\n"
            "..kGGGGGGk..\n"
            ".kGGGGGGGGk.\n"
            ".kGGGGGGGGk.\n"
            ".kGGGGGGGGk.\n"
            ".kGGGGGGGGk.\n"
            "..kGGGGGGk..\n"
            "..kkGGGGkk..\n"
            "....kkkk....\n"
            "............\n");
}

TEST(Gdi, FiguresTouchExactlyTheirBoxAndAreClipped) {
  struct Case {
    int l, t, r, b;
    RECT extent;
  } cases[] = {
      {2, 3, 12, 13, {2, 3, 12, 13}},        // 10 x 10
      {2, 3, 11, 13, {2, 3, 11, 13}},        // 9 wide
      {-2, 75, 7, 85, {0, 75, 7, 85}},       // off the left edge
      {5, -5, 15, 5, {5, 0, 15, 5}},         // off the top edge
      {15, 95, 25, 105, {15, 95, 20, 100}},  // off the right and bottom edges
  };
  // The ellipse reaches all four sides of its box, so one expected extent serves both figures.
  for (const Case& c : cases) {
    for (bool ellipse : {false, true}) {
      // The last three cases cross the border of this 20 x 100 area; (15, 95, 25, 105) keeps only
      // columns 15 to 19 and rows 95 to 99.
      CDC dc(20, 100, RGB(0, 0, 255));
      if (ellipse) {
        dc.Ellipse(c.l, c.t, c.r, c.b);
      } else {
        dc.Rectangle(c.l, c.t, c.r, c.b);
      }
      const RECT e = TouchedExtent(dc);
      EXPECT_EQ(e.left, c.extent.left)
          << c.l << "," << c.t << "," << c.r << "," << c.b << " ellipse " << ellipse;
      EXPECT_EQ(e.top, c.extent.top) << c.l << "," << c.t << "," << c.r << "," << c.b << " ellipse "
                                     << ellipse;
      EXPECT_EQ(e.right, c.extent.right)
          << c.l << "," << c.t << "," << c.r << "," << c.b << " ellipse " << ellipse;
      EXPECT_EQ(e.bottom, c.extent.bottom)
          << c.l << "," << c.t << "," << c.r << "," << c.b << " ellipse " << ellipse;
    }
  }
}

TEST(Gdi, SelectObjectHandsBackThePreviousBrushStartingWithStockWhite) {
  CDC dc(4, 4, RGB(0, 0, 255));
  CBrush red;
  red.CreateSolidBrush(RGB(255, 0, 0));
  // A new context already has a brush selected, so the first call returns a pointer to restore
  // later.
  CBrush* stock = dc.SelectObject(&red);
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(stock->Color(), RGB(255, 255, 255));
  EXPECT_EQ(dc.SelectObject(stock), &red);
  // Drawing now shows that the restored brush, not red, fills the inside.
  dc.Rectangle(0, 0, 4, 4);
  EXPECT_EQ(AsciiArt(dc),
            "kkkk\n"
            "kwwk\n"
            "kwwk\n"
            "kkkk\n");
}
