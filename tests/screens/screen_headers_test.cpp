// The view header of the screens that are not keyboards: shortened above
// the scroll bar on the flows, whole on the drum flow and the option screen.
#include <gtest/gtest.h>

#include "screens_test_support.h"

namespace qumbra::test {
namespace {

TEST(ScreenHeaders, HeaderOfEachScreen) {
  const struct {
    int screen;
    bool scrolls;
  } cases[] = {{3, true}, {4, true}, {5, false}, {6, false}};
  for (const auto& c : cases) {
    ScreensRig rig;
    rig.Click(64 * (c.screen - 1) + 10, 8);
    ASSERT_EQ(rig.screens.CurrentScreen(), c.screen);
    rig.Idle();
    for (int32_t r = 0; r < 8; ++r) EXPECT_EQ(rig.frame.PixelAt(300, 44 + r), rig.sheet.PixelAt(0, r)) << c.screen;
    for (int32_t r = 0; r < 8; ++r) {
      // Without the bar the header's body runs down to its bottom edge.
      const Pixel16 want = c.scrolls ? rig.sheet.PixelAt(16, r)
                           : r < 7   ? rig.panels.BodyColour()
                                     : rig.panels.EdgeColour();
      EXPECT_EQ(rig.frame.PixelAt(250, 56 + r), want) << c.screen << ", row " << r;
    }
  }
}

TEST(ScreenHeaders, LeavingAFlowForTheDrumFlowTakesTheScrollBarAway) {
  ScreensRig rig;
  rig.Click(64 * 2 + 10, 8);
  rig.Click(64 * 4 + 10, 8);
  rig.Drag(400, 60, 450, 60);
  EXPECT_EQ(rig.screens.HeaderScrollBar().Position(), 105);
  EXPECT_EQ(rig.frame.PixelAt(250, 60), rig.panels.BodyColour());
}

}  // namespace
}  // namespace qumbra::test
