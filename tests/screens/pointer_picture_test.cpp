// The program's own pointer: the sheet's picture blended at level 21 of 32
// with its hot spot at the pointer, clipped to the frame.
#include "screens/pointer_picture.h"

#include <gtest/gtest.h>

#include "gfx/pixel_rules.h"
#include "screens_test_support.h"

namespace qumbra::test {
namespace {

TEST(PointerPicture, BlendsTheSheetsPictureAtTwoThirds) {
  // The last two places push the 16 x 24 picture over the edges: at (630, 470) only its top left
  // 10 x 10 pixels remain, at (-8, -10) only its bottom right 8 x 14.
  const struct { int32_t x, y; } places[] = {{300, 200}, {0, 0}, {630, 470}, {-8, -10}};
  for (const auto& at : places) {
    ScreensRig rig;
    rig.Idle();
    Surface16 before;
    ASSERT_TRUE(before.CreateCopy(rig.frame));
    PointerState pointer;
    pointer.Update(at.x, at.y, {});
    PointerPicture picture;
    picture.Init(rig.sheet);
    picture.Draw(rig.frame, pointer);
    int32_t changed = 0;
    for (int32_t y = 0; y < 480; ++y)
      for (int32_t x = 0; x < 640; ++x) {
        const int32_t i = x - at.x, j = y - at.y;
        // Zero means transparent, so holes in the picture and places outside it alike must keep
        // the old frame pixel.
        const Pixel16 src = i >= 0 && i < 16 && j >= 0 && j < 24 ? rig.sheet.PixelAt(i, 104 + j) : 0;
        const Pixel16 want = src != 0 ? BlendPixel(src, before.PixelAt(x, y), 21) : before.PixelAt(x, y);
        ASSERT_EQ(rig.frame.PixelAt(x, y), want) << at.x << ", " << at.y << ": (" << x << ", " << y << ")";
        changed += rig.frame.PixelAt(x, y) != before.PixelAt(x, y);
      }
    // Without this, a picture that is blank where it is visible would pass the loop above with
    // nothing drawn.
    EXPECT_GT(changed, 0) << at.x << ", " << at.y;
  }
}

TEST(ScreenSetInit, RefusesAnIncompleteContextAndDoesNothingBeforeInit) {
  ScreensRig rig;
  ScreenContext partial = rig.context;
  // A single missing pointer is enough for Init to refuse; Update and Draw must then cope with
  // having no view.
  partial.text = nullptr;
  ScreenSet screens;
  EXPECT_FALSE(screens.Init(partial, rig.settings));
  EXPECT_EQ(screens.CurrentScreen(), 0);
  screens.Update();
  screens.Draw();
  EXPECT_EQ(screens.CurrentView(), nullptr);
}

}  // namespace
}  // namespace qumbra::test
