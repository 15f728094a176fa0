#include "gfx/panel_drawer.h"

#include <algorithm>

#include "gfx/sprite_rect.h"

namespace qumbra {

bool PanelDrawer::Build(const Surface16& sheet, Surface16& target) {
  target_ = nullptr;
  if (&sheet == this || sheet.Width() < 2 || sheet.Height() < kStripHeight) return false;
  if (!Create(kStripWidth, kStripHeight)) return false;
  // The sheet's top-left block, then the strip doubled onto itself: columns
  // [0, w) to [w, 2w) never overlap within a row, and every column ends up
  // a copy of column 0.
  SpriteRect::FromSheet(sheet, 0, 0, std::min(sheet.Width(), 32), kStripHeight).Draw(*this, 0, 0);
  for (int32_t w = 1; w <= 256; w *= 2) SpriteRect::FromSheet(*this, 0, 0, w, kStripHeight).Draw(*this, w, 0);
  SpriteRect::FromSheet(*this, 0, 0, 320, kStripHeight).Draw(*this, 320, 0);
  body_ = sheet.PixelAt(0, 7);
  edge_ = sheet.PixelAt(1, 0);
  leftEdge_ = sheet.PixelAt(0, 0);
  target_ = &target;
  return true;
}

void PanelDrawer::DrawPanel(int32_t left, int32_t top, int32_t right, int32_t bottom) const {
  if (target_ == nullptr || right <= left || bottom <= top) return;
  // 64 bits: a panel may span more than the int32 range holds.
  const int64_t width = static_cast<int64_t>(right) - left;
  const int64_t height = static_cast<int64_t>(bottom) - top;
  const auto barWidth = static_cast<int32_t>(std::min<int64_t>(width, kStripWidth));
  const auto barHeight = static_cast<int32_t>(std::min<int64_t>(height, kStripHeight));
  SpriteRect::FromSheet(*this, 0, 0, barWidth, barHeight).Draw(*target_, left, top);
  if (height > kStripHeight) target_->FillRect(Rect{left, top + kStripHeight, right - 1, bottom}, body_);
  target_->FillRect(Rect{left, bottom - 1, right, bottom}, edge_);
  target_->FillRect(Rect{right - 1, top, right, bottom}, edge_);
  target_->FillRect(Rect{left, top, left + 1, bottom}, leftEdge_);
}

}  // namespace qumbra
