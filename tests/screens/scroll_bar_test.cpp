// The header's scroll bar through real frames: dragging, the default on a
// right release, registration with the screens that scroll, and its picture.
#include <gtest/gtest.h>

#include "screens_test_support.h"

namespace qumbra::test {
namespace {

// Tests build their own rig, work the bar with whole press, move and release gestures, then read
// back its position, value or pixels. A rig starts on screen 1, where the bar takes no input, so
// tests that move it first click at (74, 8) to reach screen 2. Position counts pixels of thumb
// travel from 0 to 210, and the values expected here are twice that.
constexpr int32_t kBarY = 60;
// Left edge of the part that takes a press: 212 is the track's left end, so the middle gives 212 +
// 105 = 317. It reads the live position, so ask again after every move.
int32_t ThumbX(const ScreensRig& rig) { return 212 + rig.screens.HeaderScrollBar().Position(); }

TEST(ScrollBar, StartsInTheMiddle) {
  ScreensRig rig;
  const ScrollBar& bar = rig.screens.HeaderScrollBar();
  EXPECT_EQ(bar.Travel(), 210);
  EXPECT_EQ(bar.ThumbLength(), 210);
  EXPECT_EQ(bar.Position(), 105);
  EXPECT_EQ(bar.Value(), 210);
}

// The thumb moves by the pointer's distance from the grab, clamped to the travel: 105 + 50 = 155,
// but 105 + 400 stops at 210 and 105 - 300 at 0. Once held, the pointer may leave the bar's rows.
TEST(ScrollBar, DraggingTheThumb) {
  const struct {
    const char* name;
    int32_t grabX, dx, dy;
    int32_t position, value;
  } cases[] = {
      {"50 right", 330, 50, 0, 155, 310},
      {"past the right end", 500, 400, 0, 210, 420},
      {"past the left end", 318, -300, 0, 0, 0},
      {"anywhere on the screen", 400, -20, 300, 85, 170},
      {"grabbed at its last pixel", 212 + 105 + 209, 10, 0, 115, 230},
  };
  for (const auto& c : cases) {
    ScreensRig rig;
    rig.Click(64 + 10, 8);
    rig.Drag(c.grabX, kBarY, c.grabX + c.dx, kBarY + c.dy);
    EXPECT_EQ(rig.screens.HeaderScrollBar().Position(), c.position) << c.name;
    EXPECT_EQ(rig.screens.HeaderScrollBar().Value(), c.value) << c.name;
    EXPECT_FALSE(rig.screens.HeaderScrollBar().Dragging()) << c.name;
  }
}

TEST(ScrollBar, PressesBesideTheThumbDoNothing) {
  ScreensRig rig;
  rig.Click(64 + 10, 8);
  // Just left of the thumb (316), just past its last pressable pixel (526), and two places further
  // out on the track.
  for (int32_t x : {212 + 104, 212 + 105 + 210, 250, 600}) {
    rig.Drag(x, kBarY, x + 40, kBarY);
    EXPECT_EQ(rig.screens.HeaderScrollBar().Position(), 105) << x;
  }
  // Column 400 is inside the thumb, so only the row can reject these; the bar fills rows 56 to 63.
  rig.Drag(400, 55, 440, 55);  // above the bar
  rig.Drag(400, 64, 440, 64);  // below
  EXPECT_EQ(rig.screens.HeaderScrollBar().Position(), 105);
}

TEST(ScrollBar, RightReleaseOverTheThumbRestoresTheMiddle) {
  ScreensRig rig;
  rig.Click(64 + 10, 8);
  rig.Drag(400, kBarY, 450, kBarY);
  ASSERT_EQ(rig.screens.HeaderScrollBar().Position(), 155);
  rig.RightClick(330, kBarY);  // the track left of the thumb: not over it
  EXPECT_EQ(rig.screens.HeaderScrollBar().Position(), 155);
  rig.RightClick(ThumbX(rig) + 5, kBarY);
  EXPECT_EQ(rig.screens.HeaderScrollBar().Position(), 105);
  EXPECT_EQ(rig.screens.HeaderScrollBar().Value(), 210);
}

TEST(ScrollBar, WorksOnlyOnScreensThatScrollAndKeepsItsPlace) {
  ScreensRig rig;
  rig.Drag(400, kBarY, 450, kBarY);  // screen 1: no bar
  EXPECT_EQ(rig.screens.HeaderScrollBar().Position(), 105);
  for (int screen : {2, 3, 4}) {
    rig.Click(64 * (screen - 1) + 10, 8);
    // One bar serves all three screens, so its position adds up: 105, 115, 125, 135.
    rig.Drag(ThumbX(rig) + 5, kBarY, ThumbX(rig) + 15, kBarY);
  }
  EXPECT_EQ(rig.screens.HeaderScrollBar().Position(), 135);
  for (int screen : {5, 6, 1}) {
    rig.Click(64 * (screen - 1) + 10, 8);
    rig.Drag(ThumbX(rig) + 5, kBarY, ThumbX(rig) + 15, kBarY);
    EXPECT_EQ(rig.screens.HeaderScrollBar().Position(), 135) << screen;
  }
  rig.Click(64 + 10, 8);
  EXPECT_EQ(rig.screens.HeaderScrollBar().Position(), 135);
}

TEST(ScrollBar, PictureNormalAndActive) {
  ScreensRig rig;
  rig.Click(64 + 10, 8);
  for (bool active : {false, true}) {
    // No button is pressed: resting the pointer on the thumb is enough for the active picture.
    rig.Frame(active ? 400 : 250, active ? kBarY : 300);
    const int32_t thumbColumn = active ? 18 : 17;
    for (int32_t r = 0; r < 8; ++r) {
      const int32_t y = 56 + r;
      // The end columns repeat one sheet pixel down all eight rows, while the columns between
      // follow the sheet row by row.
      EXPECT_EQ(rig.frame.PixelAt(212, y), rig.sheet.PixelAt(16, 0)) << r;  // track ends
      EXPECT_EQ(rig.frame.PixelAt(632, y), rig.sheet.PixelAt(16, 7)) << r;
      EXPECT_EQ(rig.frame.PixelAt(213, y), rig.sheet.PixelAt(16, r)) << r;  // track
      EXPECT_EQ(rig.frame.PixelAt(316, y), rig.sheet.PixelAt(16, r)) << r;
      EXPECT_EQ(rig.frame.PixelAt(528, y), rig.sheet.PixelAt(16, r)) << r;
      EXPECT_EQ(rig.frame.PixelAt(631, y), rig.sheet.PixelAt(16, r)) << r;
      EXPECT_EQ(rig.frame.PixelAt(317, y), rig.sheet.PixelAt(thumbColumn, 0)) << r;  // thumb ends
      EXPECT_EQ(rig.frame.PixelAt(527, y), rig.sheet.PixelAt(thumbColumn, 7)) << r;
      for (int32_t x : {318, 420, 526}) EXPECT_EQ(rig.frame.PixelAt(x, y), rig.sheet.PixelAt(thumbColumn, r)) << x;
    }
  }
}

}  // namespace
}  // namespace qumbra::test
