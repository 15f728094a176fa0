/*
 * Stretches single sheet pixels into rows 640 wide, then composes a bar by cutting pieces of the
 * wanted length from that strip. The drawer is itself the strip's surface, so Draw does nothing
 * until Build has given it pixels.
 */
#include "screens/scroll_bar_drawer.h"

#include "gfx/rect.h"
#include "gfx/sprite_rect.h"

namespace qumbra {

bool ScrollBarDrawer::Build(const Surface16& sheet) {
  // The sheet may not be this object, since Create sets up its pixels before the sheet is read.
  if (&sheet == this || sheet.Width() < 19 || sheet.Height() < kBarHeight) return false;
  if (!Create(kStripWidth, 3 * kBarHeight)) return false;
  for (int32_t part = 0; part < 3; ++part) {
    for (int32_t row = 0; row < kBarHeight; ++row) {
      // Part 2, row 3 fills strip row 19 with the colour at (18, 3).
      FillRect(Rect{0, part * kBarHeight + row, kStripWidth, part * kBarHeight + row + 1},
               sheet.PixelAt(16 + part, row));
    }
  }
  trackStart_ = sheet.PixelAt(16, 0);
  trackEnd_ = sheet.PixelAt(16, 7);
  thumbStart_[0] = sheet.PixelAt(17, 0);
  thumbEnd_[0] = sheet.PixelAt(17, 7);
  thumbStart_[1] = sheet.PixelAt(18, 0);
  thumbEnd_[1] = sheet.PixelAt(18, 7);
  return true;
}

void ScrollBarDrawer::Draw(Surface16& target, int32_t x, int32_t length, int32_t thumbX, int32_t thumbLength, int32_t y,
                           bool active) const {
  if (!HasPixels()) return;
  auto strip = [this](int32_t row, int32_t width) { return SpriteRect::FromSheet(*this, 0, row, width, kBarHeight); };
  strip(0, thumbX - x).Draw(target, x, y);
  strip(0, x + length - thumbX - thumbLength).Draw(target, thumbX + thumbLength, y);
  strip(active ? 2 * kBarHeight : kBarHeight, thumbLength).Draw(target, thumbX, y);
  auto line = [&target, y](int32_t at, Pixel16 colour) {
    target.FillRect(Rect{at, y, at + 1, y + kBarHeight}, colour);
  };
  line(x, trackStart_);
  line(x + length, trackEnd_);
  // Thumb lines come last and so cover a track end they share, as when thumbX equals x.
  line(thumbX, thumbStart_[active ? 1 : 0]);
  line(thumbX + thumbLength, thumbEnd_[active ? 1 : 0]);
}

}  // namespace qumbra
