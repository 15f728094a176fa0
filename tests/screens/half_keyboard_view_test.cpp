// KB.HALF on real frames: the octaves follow the header's scroll bar, keys
// are placed by their octave minus the scroll value and clipped to the view.
#include <gtest/gtest.h>

#include "gfx/pixel_rules.h"
#include "player/midi_monitor.h"
#include "screens_test_support.h"

namespace qumbra::test {
namespace {

// Large keys, pitch class i: offset in the octave and width.
constexpr int32_t kOffset[12] = {0, 7, 12, 21, 24, 35, 42, 48, 56, 60, 70, 72};
constexpr int32_t kWidth[12] = {12, 7, 12, 7, 11, 13, 7, 12, 7, 12, 7, 12};
int32_t SheetX(int pc) {
  int32_t x = 64;
  for (int i = 0; i < pc; ++i) x += kWidth[i];
  return x;
}

// Screen 2 with the scroll bar dragged to the thumb position (value twice that).
void HalfViewAt(ScreensRig& rig, int32_t thumb) {
  rig.Click(64 + 10, 8);
  rig.Drag(212 + 105 + 5, 60, 212 + thumb + 5, 60);
  ASSERT_EQ(rig.screens.HeaderScrollBar().Position(), thumb);
}

::testing::AssertionResult ShowsKey(const ScreensRig& rig, int32_t octaveX, int32_t y, int pc, bool pressed,
                                    int32_t level) {
  const int32_t x = octaveX + kOffset[pc];
  for (int32_t j = 0; j < 20; ++j) {
    for (int32_t i = 0; i < kWidth[pc]; ++i) {
      if (x + i < 212 || x + i >= 632) continue;  // clipped
      Pixel16 want = rig.sheet.PixelAt(64 + kOffset[pc] + i, 8 + j);
      const Pixel16 down = rig.sheet.PixelAt(SheetX(pc) + i, 28 + j);
      if (pressed && down != 0) want = down;
      const Pixel16 lit = rig.sheet.PixelAt(SheetX(pc) + i, 48 + j);
      if (level > 0 && lit != 0) want = BlendPixel(lit, want, static_cast<uint32_t>(level));
      if (rig.frame.PixelAt(x + i, y + j) != want)
        return ::testing::AssertionFailure() << "pixel (" << x + i << ", " << y + j << ") is " << std::hex
                                             << rig.frame.PixelAt(x + i, y + j) << ", not " << want;
    }
  }
  return ::testing::AssertionSuccess();
}

// Row c of the view shows the unpressed octaves scrolled by s.
::testing::AssertionResult UnpressedRow(const ScreensRig& rig, int c, int32_t s) {
  for (int32_t x = 212; x < 632; ++x)
    for (int32_t j = 0; j < 20; ++j)
      if (rig.frame.PixelAt(x, 64 + 20 * c + j) != rig.sheet.PixelAt(64 + (x - 212 + s) % 84, 8 + j))
        return ::testing::AssertionFailure() << "row " << c << ": pixel (" << x << ", " << 64 + 20 * c + j << ")";
  return ::testing::AssertionSuccess();
}

TEST(HalfKeyboardView, OctavesFollowTheScrollValue) {
  for (int32_t thumb : {105, 0, 210, 37}) {
    ScreensRig rig;
    HalfViewAt(rig, thumb);
    rig.Idle();
    for (int c = 0; c < 16; ++c) EXPECT_TRUE(UnpressedRow(rig, c, 2 * thumb)) << thumb;
    EXPECT_EQ(rig.frame.Clip(), rig.frame.Bounds());  // given back after the view
  }
}

TEST(HalfKeyboardView, NotesAtTheirScrolledPlaces) {
  const struct {
    const char* name;
    int32_t thumb;  // scroll value twice this
    uint8_t channel, key;
    int8_t shift;
    uint32_t age;
    int32_t octaveX;
    int pc;
    int32_t level;
  } cases[] = {
      {"key 30 at scroll 210 lies at 212", 105, 0, 30, 0, 300, 212 + 84 * 2 - 210, 6, 0},
      {"key 59 at scroll 0, the last visible", 0, 4, 59, 0, 300, 212 + 84 * 4, 11, 0},
      {"key 119 at scroll 420", 210, 15, 119, 0, 100, 212 + 84 * 9 - 420, 11, 15},
      {"shifted down, just struck", 105, 9, 66, -6, 0, 212 + 84 * 5 - 210, 0, 32},
      {"half out on the left", 37, 2, 17, 0, 300, 212 + 84 * 1 - 74, 5, 0},
  };
  for (const auto& c : cases) {
    ScreensRig rig;
    HalfViewAt(rig, c.thumb);
    rig.player.monitor.displayShift = c.shift;
    rig.player.sequencer.SoundingNotes().Add(c.channel, c.key, 100);
    rig.player.sequencer.SoundingNotes().Update(c.age);
    rig.Idle();
    EXPECT_TRUE(ShowsKey(rig, c.octaveX, 64 + 20 * c.channel, c.pc, true, c.level)) << c.name;
    for (int row = 0; row < 16; ++row)
      if (row != c.channel) {
        EXPECT_TRUE(UnpressedRow(rig, row, 2 * c.thumb)) << c.name;
      }
  }
}

TEST(HalfKeyboardView, KeysOutsideTheViewAreClippedAway) {
  const struct {
    const char* name;
    int32_t thumb;
    uint8_t key;
    int8_t shift;
  } cases[] = {{"key 60 at scroll 0 starts at 632", 0, 60, 0},
               {"key 133 at scroll 420", 210, 127, 6},
               {"key 0 is not drawn", 0, 0, 0},
               {"key 11 at scroll 420", 210, 11, 0}};
  for (const auto& c : cases) {
    ScreensRig rig;
    HalfViewAt(rig, c.thumb);
    rig.Idle();
    Surface16 before;
    ASSERT_TRUE(before.CreateCopy(rig.frame));
    rig.player.monitor.displayShift = c.shift;
    rig.player.sequencer.SoundingNotes().Add(3, c.key, 100);
    rig.Idle();
    // The view, its header and the right edge; the strip's meter moves.
    EXPECT_TRUE(SameArea(rig.frame, 212, 44, before, 212, 44, 428, 340)) << c.name;
  }
}

TEST(HalfKeyboardView, TheHeaderLeavesTheScrollBarsRow) {
  ScreensRig rig;
  HalfViewAt(rig, 105);
  rig.Idle();
  for (int32_t r = 0; r < 8; ++r) {
    EXPECT_EQ(rig.frame.PixelAt(250, 56 + r), rig.sheet.PixelAt(16, r)) << r;  // track left of the thumb
    EXPECT_EQ(rig.frame.PixelAt(300, 44 + r), rig.sheet.PixelAt(0, r)) << r;   // the header's title strip
  }
}

}  // namespace
}  // namespace qumbra::test
