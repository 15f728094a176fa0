#include "gfx/panel_drawer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "gfx/dib_surface16.h"
#include "gfx_test_support.h"

namespace qumbra {
namespace {

constexpr Pixel16 kBackground = 0x0011;

class PanelDrawerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Column 0 carries the title-bar shading; (1, 0) is the edge colour; the
    // rest of the sheet is noise the strip must not pick up.
    ASSERT_TRUE(sheet_.Create(40, 12));
    test::PaintDistinct(sheet_);
    for (int32_t r = 0; r < 8; ++r) sheet_.Pixels()[r * sheet_.Pitch()] = Title(r);
    sheet_.Pixels()[1] = kEdge;
    ASSERT_TRUE(frame_.Create(100, 60));
    frame_.Clear(kBackground);
    ASSERT_TRUE(drawer_.Build(sheet_, frame_));
  }

  static Pixel16 Title(int32_t row) { return Rgb555(4 + 3 * row, 2 * row, 31 - row); }
  static constexpr Pixel16 kEdge = 0x0C63;

  Surface16 sheet_;
  DibSurface16 frame_;
  PanelDrawer drawer_;
};

TEST_F(PanelDrawerTest, BuildMakesEveryRowOfTheStripTheSheetsFirstColumn) {
  EXPECT_EQ(drawer_.Width(), 640);
  EXPECT_EQ(drawer_.Height(), 8);
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t x = 0; x < 640; ++x) ASSERT_EQ(drawer_.PixelAt(x, r), Title(r)) << x << ", " << r;
  EXPECT_EQ(drawer_.BodyColour(), Title(7));
  EXPECT_EQ(drawer_.EdgeColour(), kEdge);
  EXPECT_EQ(drawer_.LeftEdgeColour(), Title(0));
}

// What DrawPanel must leave at (x, y) for the panel (l, t, r, b).
Pixel16 PanelPixel(int32_t x, int32_t y, int32_t l, int32_t t, int32_t r, int32_t b, Pixel16 edge,
                   Pixel16 (*title)(int32_t)) {
  if (x < l || x >= r || y < t || y >= b) return kBackground;
  if (x == l) return title(0);              // left edge, drawn last
  if (x == r - 1 || y == b - 1) return edge;  // right and bottom edges
  if (y - t < 8) return title(y - t);
  return title(7);  // body
}

TEST_F(PanelDrawerTest, DrawPanelDrawsTitleBarBodyAndEdges) {
  const Rect panels[] = {{10, 5, 60, 40}, {0, 0, 100, 60}, {20, 20, 30, 28}, {20, 20, 30, 29},
                         {30, 10, 33, 13}, {50, 50, 51, 51}};
  for (const Rect& p : panels) {
    frame_.Clear(kBackground);
    drawer_.DrawPanel(p.left, p.top, p.right, p.bottom);
    for (int32_t y = 0; y < frame_.Height(); ++y)
      for (int32_t x = 0; x < frame_.Width(); ++x)
        ASSERT_EQ(frame_.PixelAt(x, y), PanelPixel(x, y, p.left, p.top, p.right, p.bottom, kEdge, Title))
            << "panel " << p.left << "," << p.top << "," << p.right << "," << p.bottom << " at " << x << ", " << y;
  }
}

TEST_F(PanelDrawerTest, FillsKeepToTheClipTheTitleBarDoesNot) {
  frame_.SetClip(Rect{0, 0, 100, 12});
  drawer_.DrawPanel(10, 4, 40, 30);
  EXPECT_EQ(frame_.PixelAt(20, 11), Title(7));  // body inside the clip
  EXPECT_EQ(frame_.PixelAt(20, 12), kBackground);
  EXPECT_EQ(frame_.PixelAt(10, 20), kBackground);  // left edge below the clip
  frame_.SetClip(Rect{50, 0, 100, 60});
  drawer_.DrawPanel(10, 30, 40, 50);
  EXPECT_EQ(frame_.PixelAt(20, 30), Title(0));  // title bar is unclipped
  EXPECT_EQ(frame_.PixelAt(10, 30), Title(0));
  EXPECT_EQ(frame_.PixelAt(20, 45), kBackground);
}

TEST_F(PanelDrawerTest, EmptyOrOversizedPanelsStayInsideTheTarget) {
  drawer_.DrawPanel(40, 10, 40, 30);
  drawer_.DrawPanel(40, 10, 30, 30);
  drawer_.DrawPanel(40, 30, 50, 10);
  for (int32_t y = 0; y < frame_.Height(); ++y)
    for (int32_t x = 0; x < frame_.Width(); ++x) ASSERT_EQ(frame_.PixelAt(x, y), kBackground);
  // Wider than the strip and than the frame: what fits is drawn, nothing else.
  drawer_.DrawPanel(-20, -3, 900, 70);
  EXPECT_EQ(frame_.PixelAt(0, 0), Title(3));
  EXPECT_EQ(frame_.PixelAt(99, 59), Title(7));
  const int32_t lo = std::numeric_limits<int32_t>::min();
  const int32_t hi = std::numeric_limits<int32_t>::max();
  drawer_.DrawPanel(lo, lo, hi, hi);  // only the body reaches the frame
  for (int32_t y = 0; y < frame_.Height(); ++y)
    for (int32_t x = 0; x < frame_.Width(); ++x) ASSERT_EQ(frame_.PixelAt(x, y), Title(7));
}

TEST(PanelDrawer, BuildNeedsASheetOfTwoByEight) {
  Surface16 frame;
  ASSERT_TRUE(frame.Create(20, 20));
  Surface16 small;
  ASSERT_TRUE(small.Create(2, 7));
  PanelDrawer drawer;
  EXPECT_FALSE(drawer.Build(small, frame));
  drawer.DrawPanel(0, 0, 10, 10);  // no target: nothing
  EXPECT_EQ(frame.PixelAt(0, 0), 0);
  Surface16 none;
  EXPECT_FALSE(drawer.Build(none, frame));
  ASSERT_TRUE(small.Create(2, 8));
  small.Clear(0x0101);
  EXPECT_TRUE(drawer.Build(small, frame));
  EXPECT_EQ(drawer.PixelAt(639, 7), 0x0101);
}

}  // namespace
}  // namespace qumbra
