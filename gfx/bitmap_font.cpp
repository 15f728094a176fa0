/*
 * Draws text by mapping each byte to a grid cell of the font's own image and blitting that cell
 * keyed. Load and CreateCopy set the cell size only once the image is in place; the setters bound
 * what DrawText divides by and compares with.
 */
#include "gfx/bitmap_font.h"

#include <algorithm>

#include "gfx/sprite_rect.h"

namespace qumbra {

bool BitmapFont::Load(const char* fileName, int32_t cellWidth, int32_t cellHeight) {
  if (cellWidth < 1 || cellHeight < 1 || !Surface16::Load(fileName)) return false;
  cellWidth_ = cellWidth;
  cellHeight_ = cellHeight;
  return true;
}

bool BitmapFont::CreateCopy(const BitmapFont& other) {
  if (!Surface16::CreateCopy(other)) return false;
  cellWidth_ = other.cellWidth_;
  cellHeight_ = other.cellHeight_;
  return true;
}

void BitmapFont::SetCellsPerRow(int32_t cells) {
  if (cells >= 1) cellsPerRow_ = cells;
}

void BitmapFont::SetCharRange(int32_t first, int32_t last) {
  // Text bytes are signed characters; nothing outside their range can match.
  firstChar_ = std::clamp(first, -128, 128);
  // A range wholly outside ends up empty: 200 to 300 becomes 128 to 127, which no byte meets.
  lastChar_ = std::clamp(last, -129, 127);
}

void BitmapFont::DrawText(Surface16& target, int32_t x, int32_t y, const char* text) const {
  if (text == nullptr) return;
  // Past the right edge of the target nothing more can show.
  for (int64_t at = x; *text != '\0' && at < target.Width(); ++text, at += cellWidth_) {
    const int32_t c = static_cast<signed char>(*text);
    if (c < firstChar_ || c > lastChar_) continue;
    const int32_t index = c - firstChar_;
    // With the default grid, 'A' (65) has index 32: column 2, row 3, so its cell starts at (16,
    // 24).
    const int64_t cellX = static_cast<int64_t>(index % cellsPerRow_) * cellWidth_;
    const int64_t cellY = static_cast<int64_t>(index / cellsPerRow_) * cellHeight_;
    if (cellX >= Width() || cellY >= Height()) continue;  // the image ends before this cell
    // The casts lose nothing: both cell offsets are below the image size here.
    SpriteRect::FromSheet(*this, static_cast<int32_t>(cellX), static_cast<int32_t>(cellY), cellWidth_, cellHeight_)
        .DrawKeyedClipped(target, static_cast<int32_t>(at), y);
  }
}

}  // namespace qumbra
