/*
 * Cuts a view out of a sheet, clipped to the sheet's bounds, without copying a pixel.
 */
#include "gfx/sprite_rect.h"

#include <algorithm>

namespace qumbra {

SpriteRect SpriteRect::FromSheet(const Surface16& sheet, int32_t x, int32_t y, int32_t width, int32_t height) {
  SpriteRect sprite;
  if (!sheet.HasPixels() || width <= 0 || height <= 0) return sprite;
  const int64_t left = std::max<int64_t>(x, 0);
  const int64_t top = std::max<int64_t>(y, 0);
  // Added in 64 bits, since x + width could pass the int32 range before the clip brings it back.
  const int64_t right = std::min<int64_t>(static_cast<int64_t>(x) + width, sheet.Width());
  const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(y) + height, sheet.Height());
  if (right <= left || bottom <= top) return sprite;
  sprite.pixels = sheet.Pixels() + top * sheet.Pitch() + left;
  sprite.pitch = sheet.Pitch();
  sprite.width = static_cast<int32_t>(right - left);
  sprite.height = static_cast<int32_t>(bottom - top);
  sprite.sheetX = static_cast<int32_t>(left);
  sprite.sheetY = static_cast<int32_t>(top);
  // Negative only when the rectangle started outside the sheet.
  sprite.originX = static_cast<int32_t>(x - left);
  // With y = -3 and height 8, top is 0, five rows remain and originY is -3, so drawing at 10
  // starts at row 13.
  sprite.originY = static_cast<int32_t>(y - top);
  return sprite;
}

}  // namespace qumbra
