/*
 * Checks the drawing methods of SpriteRect pixel by pixel against a simple model. A Form pairs a
 * draw call with the rule for one result pixel, so the same cases can run over a whole list of
 * forms. A test takes a Snapshot of the destination, draws, and lets ExpectDrawn apply the rule
 * inside the visible rectangle and demand unchanged pixels outside it. The tests without the
 * fixture cover cutting a sprite from a sheet and copying a surface onto itself, where the order
 * of the copying shows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "gfx/pixel_rules.h"
#include "gfx/sprite_rect.h"
#include "gfx/surface16.h"
#include "gfx_test_support.h"

namespace qumbra {
namespace {

using Rule = std::function<Pixel16(Pixel16 s, Pixel16 d)>;
using DrawCall = std::function<void(const SpriteRect&, Surface16&, int32_t, int32_t)>;

// The rule takes the sprite pixel s and the old destination pixel d and returns what must be there
// after the draw.
struct Form {
  const char* name;
  DrawCall draw;
  Rule rule;
};

// Pixel value 0, black, is the transparent key.
Pixel16 Keyed(Pixel16 s, Pixel16 d) { return s != 0 ? s : d; }

// The four clipped forms, the blends at a level that mixes visibly.
std::vector<Form> ClippedForms() {
  // Each rule must use the same level as its draw call. The add rule hands s = 0 to AddPixel too,
  // while the keyed and blend rules return d for it.
  return {
      {"DrawClipped", [](const SpriteRect& r, Surface16& d, int32_t x, int32_t y) { r.DrawClipped(d, x, y); },
       [](Pixel16 s, Pixel16) { return s; }},
      {"DrawKeyedClipped", [](const SpriteRect& r, Surface16& d, int32_t x, int32_t y) { r.DrawKeyedClipped(d, x, y); },
       Keyed},
      {"DrawBlendClipped",
       [](const SpriteRect& r, Surface16& d, int32_t x, int32_t y) { r.DrawBlendClipped(d, x, y, 11); },
       [](Pixel16 s, Pixel16 d) { return s != 0 ? BlendPixel(s, d, 11) : d; }},
      {"DrawAddClipped", [](const SpriteRect& r, Surface16& d, int32_t x, int32_t y) { r.DrawAddClipped(d, x, y, 23); },
       [](Pixel16 s, Pixel16 d) { return AddPixel(s, d, 23); }},
  };
}

// These forms take no notice of the clip rectangle. The blend level differs from the one in
// ClippedForms, so the two lists test two mixes.
std::vector<Form> UnclippedForms() {
  return {
      {"Draw", [](const SpriteRect& r, Surface16& d, int32_t x, int32_t y) { r.Draw(d, x, y); },
       [](Pixel16 s, Pixel16) { return s; }},
      {"DrawKeyed", [](const SpriteRect& r, Surface16& d, int32_t x, int32_t y) { r.DrawKeyed(d, x, y); }, Keyed},
      {"DrawBlend", [](const SpriteRect& r, Surface16& d, int32_t x, int32_t y) { r.DrawBlend(d, x, y, 20); },
       [](Pixel16 s, Pixel16 d) { return s != 0 ? BlendPixel(s, d, 20) : d; }},
  };
}

// Copies whole rows by pitch, so y * Pitch() + x finds the same pixel here as in the surface.
std::vector<Pixel16> Snapshot(const Surface16& s) {
  return std::vector<Pixel16>(s.Pixels(), s.Pixels() + s.Pitch() * s.Height());
}

class BlitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sheet_.Create(20, 18));
    test::PaintDistinct(sheet_);
    // Some transparent pixels for the keyed rules to skip.
    for (int32_t y = 0; y < sheet_.Height(); ++y)
      for (int32_t x = 0; x < sheet_.Width(); ++x)
        if ((x + y) % 3 == 0) sheet_.Pixels()[y * sheet_.Pitch() + x] = 0;
    // The 16 by 16 sprite leaves 2 sheet columns free on either side and 1 row above and below. A
    // draw that reads beyond the sprite picks up those pixels and fails the comparison.
    sprite_ = SpriteRect::FromSheet(sheet_, 2, 1, 16, 16);
    ASSERT_TRUE(dest_.Create(32, 24));
    ResetDest();
  }

  // Restores the full clip and paints a gradient in which no two pixels are equal, as red is x (0
  // to 31) and green is y (0 to 23). It writes to the buffer directly, so the clip has no effect
  // on it.
  void ResetDest() {
    dest_.SetClip(dest_.Bounds());
    for (int32_t y = 0; y < dest_.Height(); ++y)
      for (int32_t x = 0; x < dest_.Width(); ++x)
        dest_.Pixels()[y * dest_.Pitch() + x] = Rgb555(x, y, (x * 5 + y * 3) & 31);
  }

  // Steps by the pitch of the sheet, not by the sprite's width, because the pixels stay in the
  // sheet.
  Pixel16 SpritePixel(const SpriteRect& s, int32_t col, int32_t row) const { return s.pixels[row * s.pitch + col]; }

  // Inside visible every pixel follows the rule with the sprite pixel that
  // belongs there (sprite corner at left, top); outside nothing changed.
  void ExpectDrawn(const std::vector<Pixel16>& before, const SpriteRect& s, int64_t left, int64_t top,
                   const Rect& visible, const Rule& rule, const std::string& what) {
    int mismatches = 0;
    for (int32_t y = 0; y < dest_.Height(); ++y)
      for (int32_t x = 0; x < dest_.Width(); ++x) {
        const Pixel16 old = before[y * dest_.Pitch() + x];
        const bool inside = x >= visible.left && x < visible.right && y >= visible.top && y < visible.bottom;
        // The subtraction is done in 64 bits, since left can lie outside the 32-bit range. The
        // narrowing is reached only inside visible, where the result is a small sprite column or
        // row.
        const Pixel16 want =
            inside ? rule(SpritePixel(s, static_cast<int32_t>(x - left), static_cast<int32_t>(y - top)), old) : old;
        // Counts every mismatch but prints only the first three, so one wrong draw does not flood
        // the log.
        if (dest_.Pixels()[y * dest_.Pitch() + x] != want && ++mismatches <= 3)
          ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << dest_.Pixels()[y * dest_.Pitch() + x]
                        << ", expected " << want << (inside ? " (drawn)" : " (untouched)");
      }
    EXPECT_EQ(mismatches, 0) << what;
  }

  Surface16 sheet_;
  SpriteRect sprite_;
  Surface16 dest_;
};

// One placement of the 16 by 16 sprite on the 32 by 24 destination. The corner lands at x -
// originX, y - originY, and the rectangles exclude their right and bottom edges.
struct ClipCase {
  const char* name;
  int32_t x, y;
  int32_t originX, originY;
  Rect clip;
  Rect visible;  // what must be drawn; empty for nothing
};

// With x = -5 the sprite spans -5 to 10, so columns 0 to 10 are drawn, starting with source column
// 5. With x = 10 and origin 8 the corner is at 2. The cases at the int32_t limits would overflow
// in 32-bit arithmetic and could bring the sprite into view by mistake.
const ClipCase kClipCases[] = {
    {"wholly inside", 5, 4, 0, 0, {0, 0, 32, 24}, {5, 4, 21, 20}},
    {"x = -5 draws 11 columns from source column 5", -5, 2, 0, 0, {0, 0, 32, 24}, {0, 2, 11, 18}},
    {"x = clip right - 3 draws 3 columns", 29, 2, 0, 0, {0, 0, 32, 24}, {29, 2, 32, 18}},
    {"above the top", 3, -7, 0, 0, {0, 0, 32, 24}, {3, 0, 19, 9}},
    {"over the bottom right corner", 20, 16, 0, 0, {0, 0, 32, 24}, {20, 16, 32, 24}},
    {"narrow clip, sprite straddles its left edge", 1, 3, 0, 0, {4, 0, 10, 24}, {4, 3, 10, 19}},
    {"narrow clip inside the sprite on both sides", -2, 0, 0, 0, {4, 5, 10, 9}, {4, 5, 10, 9}},
    {"clip narrows the rows too", 6, 1, 0, 0, {0, 6, 32, 10}, {6, 6, 22, 10}},
    {"origin is subtracted", 10, 10, 8, 8, {0, 0, 32, 24}, {2, 2, 18, 18}},
    {"origin pushes it out to the left", 4, 0, 12, 0, {0, 0, 32, 24}, {0, 0, 8, 16}},
    {"just left of the clip", -16, 0, 0, 0, {0, 0, 32, 24}, {}},
    {"at clip right", 32, 0, 0, 0, {0, 0, 32, 24}, {}},
    {"just above", 0, -16, 0, 0, {0, 0, 32, 24}, {}},
    {"at clip bottom", 0, 24, 0, 0, {0, 0, 32, 24}, {}},
    {"left of a narrowed clip, inside the surface", 0, 0, 0, 0, {16, 0, 32, 24}, {}},
    {"empty clip", 4, 4, 0, 0, {10, 10, 10, 20}, {}},
    {"far left, no wrap-around", std::numeric_limits<int32_t>::min(), 0, 0, 0, {0, 0, 32, 24}, {}},
    {"far right, no wrap-around", std::numeric_limits<int32_t>::max(), 0, 0, 0, {0, 0, 32, 24}, {}},
    {"origin wraps nothing into view", std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<int32_t>::max(), 0,
     {0, 0, 32, 24}, {}},
};

TEST_F(BlitTest, ClippedFormsDrawExactlyThePartInsideTheClip) {
  for (const Form& form : ClippedForms())
    for (const ClipCase& c : kClipCases) {
      // Both the pixels and the clip of the previous case would otherwise remain. The reset has to
      // come before SetClip, because it widens the clip again.
      ResetDest();
      dest_.SetClip(c.clip);
      // The origin is set on a copy, so sprite_ keeps its own for the next case.
      SpriteRect s = sprite_;
      s.originX = c.originX;
      s.originY = c.originY;
      const auto before = Snapshot(dest_);
      form.draw(s, dest_, c.x, c.y);
      ExpectDrawn(before, s, static_cast<int64_t>(c.x) - c.originX, static_cast<int64_t>(c.y) - c.originY, c.visible,
                  form.rule, std::string(form.name) + ", " + c.name);
    }
}

TEST_F(BlitTest, UnclippedFormsIgnoreTheClipRectangle) {
  for (const Form& form : UnclippedForms()) {
    ResetDest();
    // The clip is smaller than the sprite's area, so a form that obeyed it would leave most of the
    // expected pixels undrawn.
    dest_.SetClip(Rect{8, 8, 12, 12});
    const auto before = Snapshot(dest_);
    form.draw(sprite_, dest_, 3, 5);
    ExpectDrawn(before, sprite_, 3, 5, Rect{3, 5, 19, 21}, form.rule, form.name);
  }
}

TEST_F(BlitTest, UnclippedFormsStillStopAtTheSurfaceEdges) {
  // Callers promise to stay inside; a broken promise loses the outside part
  // instead of writing past the buffer.
  for (const Form& form : UnclippedForms()) {
    ResetDest();
    dest_.SetClip(Rect{8, 8, 12, 12});
    const auto before = Snapshot(dest_);
    // At (-4, 20) the sprite loses 4 columns on the left and 12 rows below, which leaves 12
    // columns and 4 rows.
    form.draw(sprite_, dest_, -4, 20);
    ExpectDrawn(before, sprite_, -4, 20, Rect{0, 20, 12, 24}, form.rule, form.name);
    const auto after = Snapshot(dest_);
    // Both places are wholly outside, the second at the limits of int32_t, so the picture must
    // stay as it was after the partial draw.
    form.draw(sprite_, dest_, 40, 0);
    form.draw(sprite_, dest_, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(Snapshot(dest_), after) << form.name;
  }
}

TEST_F(BlitTest, AllBlackSpriteKeyedLeavesTheDestinationPlainCopyPaintsBlack) {
  // Relies on a newly created surface holding only zeros.
  Surface16 black;
  ASSERT_TRUE(black.Create(6, 5));
  const SpriteRect s = SpriteRect::FromSheet(black, 0, 0, 6, 5);
  const auto before = Snapshot(dest_);
  s.DrawKeyed(dest_, 2, 2);
  s.DrawKeyedClipped(dest_, 10, 10);
  s.DrawBlend(dest_, 2, 2, 16);
  s.DrawBlendClipped(dest_, 10, 10, 32);
  s.DrawAddClipped(dest_, 20, 10, 32);
  EXPECT_EQ(Snapshot(dest_), before);
  s.Draw(dest_, 2, 2);
  // The snapshot still serves as the old picture, because the five draws before it changed
  // nothing.
  ExpectDrawn(before, s, 2, 2, Rect{2, 2, 8, 7}, [](Pixel16, Pixel16) { return Pixel16{0}; }, "Draw");
  s.DrawClipped(dest_, 20, 10);
  for (int32_t y = 10; y < 15; ++y)
    for (int32_t x = 20; x < 26; ++x) EXPECT_EQ(dest_.PixelAt(x, y), 0) << x << ", " << y;
}

TEST_F(BlitTest, BlendAtFullEqualsKeyedAndAtZeroChangesNothing) {
  Surface16 keyed;
  ASSERT_TRUE(keyed.Create(dest_.Width(), dest_.Height()));
  // The copy is taken before either draw, so both results start from the same background.
  dest_.CopyPixelsTo(keyed);
  sprite_.DrawKeyedClipped(keyed, -3, 4);
  sprite_.DrawBlendClipped(dest_, -3, 4, 32);
  EXPECT_EQ(Snapshot(dest_), Snapshot(keyed));

  ResetDest();
  const auto before = Snapshot(dest_);
  sprite_.DrawBlendClipped(dest_, -3, 4, 0);
  sprite_.DrawBlend(dest_, 1, 1, 0);
  sprite_.DrawAddClipped(dest_, 1, 1, 0);
  sprite_.DrawBlendClipped(dest_, 1, 1, 256);  // low 8 bits: level 0
  EXPECT_EQ(Snapshot(dest_), before);
}

TEST_F(BlitTest, AddingWhiteAtFullSaturatesEveryPixel) {
  Surface16 white;
  ASSERT_TRUE(white.Create(32, 24));
  white.Clear(0x7FFF);
  // The white sprite covers the whole destination. Each channel must stop at 31, because a carry
  // would spill into the neighbouring channel.
  SpriteRect::FromSheet(white, 0, 0, 32, 24).DrawAddClipped(dest_, 0, 0, 32);
  EXPECT_EQ(Snapshot(dest_), std::vector<Pixel16>(32 * 24, 0x7FFF));
}

TEST_F(BlitTest, LevelsAboveFullActAsFull) {
  Surface16 full;
  ASSERT_TRUE(full.Create(dest_.Width(), dest_.Height()));
  dest_.CopyPixelsTo(full);
  sprite_.DrawBlendClipped(full, 2, 2, 32);
  sprite_.DrawAddClipped(full, 9, 5, 32);
  // Only the low 8 bits of a level count, so 200 stays above the full level 32 and is limited to
  // it, whereas 256 would become 0. The two sprites overlap, so both surfaces need the same order
  // of draws.
  sprite_.DrawBlendClipped(dest_, 2, 2, 200);
  sprite_.DrawAddClipped(dest_, 9, 5, 33);
  EXPECT_EQ(Snapshot(dest_), Snapshot(full));
}

TEST_F(BlitTest, EmptySpritesDrawNothing) {
  // Covers zero and negative sizes, a rectangle that starts at the sheet's right edge (20), one
  // that ends at its left edge (-8 + 8 = 0), and a default sprite.
  SpriteRect empty[] = {
      SpriteRect::FromSheet(sheet_, 0, 0, 0, 5),   SpriteRect::FromSheet(sheet_, 0, 0, 5, 0),
      SpriteRect::FromSheet(sheet_, 0, 0, -3, 5),  SpriteRect::FromSheet(sheet_, 4, 4, 5, -1),
      SpriteRect::FromSheet(sheet_, 20, 0, 4, 4),  SpriteRect::FromSheet(sheet_, -8, 0, 8, 4),
      SpriteRect{},
  };
  const auto before = Snapshot(dest_);
  for (const SpriteRect& s : empty) {
    EXPECT_TRUE(s.IsEmpty());
    for (const Form& form : ClippedForms()) form.draw(s, dest_, 3, 3);
    for (const Form& form : UnclippedForms()) form.draw(s, dest_, 3, 3);
  }
  EXPECT_EQ(Snapshot(dest_), before);
}

TEST_F(BlitTest, DestinationWithoutPixelsIsLeftAlone) {
  // Create is not called, so this surface has no buffer to draw into.
  Surface16 none;
  for (const Form& form : ClippedForms()) form.draw(sprite_, none, 0, 0);
  for (const Form& form : UnclippedForms()) form.draw(sprite_, none, 0, 0);
  EXPECT_FALSE(none.HasPixels());
}

TEST(SpriteRect, FromSheetPointsIntoTheSheet) {
  Surface16 sheet;
  ASSERT_TRUE(sheet.Create(40, 30));
  // The sprite holds a pointer into the sheet and the sheet's pitch, 40, not its own width, 12.
  // The sheet therefore has to outlive it.
  const SpriteRect s = SpriteRect::FromSheet(sheet, 7, 5, 12, 9);
  EXPECT_EQ(s.pixels, sheet.Pixels() + 5 * 40 + 7);
  EXPECT_EQ(s.pitch, 40);
  EXPECT_EQ(s.width, 12);
  EXPECT_EQ(s.height, 9);
  EXPECT_EQ(s.sheetX, 7);
  EXPECT_EQ(s.sheetY, 5);
  EXPECT_EQ(s.originX, 0);
  EXPECT_EQ(s.originY, 0);
}

TEST(SpriteRect, PartOutsideTheSheetIsDroppedTheRestKeepsItsPlace) {
  Surface16 sheet;
  ASSERT_TRUE(sheet.Create(10, 8));
  test::PaintDistinct(sheet);
  // Sheet columns -2 to 3 keep 0 to 3, and rows 5 to 10 keep 5 to 7. The kept part still draws
  // where it would have been in the whole sprite, so a draw at x = 3 begins at 5.
  const SpriteRect s = SpriteRect::FromSheet(sheet, -2, 5, 6, 6);  // 2 columns left, 3 rows below
  EXPECT_EQ(s.width, 4);
  EXPECT_EQ(s.height, 3);
  EXPECT_EQ(s.pixels, sheet.Pixels() + 5 * 10);
  Surface16 dest;
  ASSERT_TRUE(dest.Create(12, 12));
  s.DrawClipped(dest, 3, 1);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 12; ++x) {
      // Sheet column c lands at 3 + (c + 2), sheet row r at 1 + (r - 5).
      const bool drawn = x >= 5 && x < 9 && y >= 1 && y < 4;
      EXPECT_EQ(dest.PixelAt(x, y), drawn ? sheet.PixelAt(x - 5, y + 4) : 0) << x << ", " << y;
    }
}

TEST(SpriteRect, CopyOntoItselfFurtherDownRepeatsTheFirstRows) {
  // Rows go top to bottom: each source row is read after it was written.
  Surface16 frame;
  ASSERT_TRUE(frame.Create(12, 70));
  test::PaintDistinct(frame);
  const auto original = Snapshot(frame);
  // Row 65 is copied from row 45, which by then holds original row 5, and 65 % 20 is 5. A copy
  // through a buffer would give row 45 instead.
  SpriteRect::FromSheet(frame, 2, 0, 8, 50).Draw(frame, 2, 20);
  for (int32_t y = 0; y < 70; ++y)
    for (int32_t x = 0; x < 12; ++x) {
      const bool copied = x >= 2 && x < 10 && y >= 20;
      EXPECT_EQ(frame.PixelAt(x, y), original[(copied ? y % 20 : y) * 12 + x]) << x << ", " << y;
    }

  // The clipped form walks the same order.
  test::PaintDistinct(frame);
  // The repaint gives the same picture as before, so original still applies. Here the shift is 10
  // rows and the pattern repeats every 10.
  SpriteRect::FromSheet(frame, 0, 0, 12, 60).DrawClipped(frame, 0, 10);
  for (int32_t y = 10; y < 70; ++y) EXPECT_EQ(frame.PixelAt(5, y), original[(y % 10) * 12 + 5]) << y;
}

TEST(SpriteRect, CopyWithinARowOverlappingItselfCopiesCleanly) {
  Surface16 strip;
  ASSERT_TRUE(strip.Create(10, 1));
  test::PaintDistinct(strip);
  const auto original = Snapshot(strip);
  // Within a row the source must be read as it was before the copy. A plain left-to-right loop
  // would repeat the first two pixels along the strip; the shift to the left below would catch a
  // loop running the other way.
  SpriteRect::FromSheet(strip, 0, 0, 8, 1).Draw(strip, 2, 0);
  for (int32_t x = 2; x < 10; ++x) EXPECT_EQ(strip.PixelAt(x, 0), original[x - 2]);
  test::PaintDistinct(strip);
  SpriteRect::FromSheet(strip, 2, 0, 8, 1).DrawClipped(strip, 0, 0);
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(strip.PixelAt(x, 0), original[x + 2]);
}

}  // namespace
}  // namespace qumbra
