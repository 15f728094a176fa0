// A fixed-cell font: an image of glyph cells in a grid, white (0x7FFF) on
// black, drawn keyed so black stays transparent. A font has one colour; the
// coloured fonts are copies of one image with the ink replaced.
#pragma once

#include <cstdint>

#include "gfx/surface16.h"

namespace qumbra {

class BitmapFont : public Surface16 {
 public:
  using Surface16::CreateCopy;
  using Surface16::Load;

  // The image from the file and the cell size. False, with nothing else
  // changed, when the file cannot be read or a cell size is below 1. Cells
  // per row and the character range keep what they were.
  bool Load(const char* fileName, int32_t cellWidth, int32_t cellHeight);
  // Same size and pixels as other, and its cell size; cells per row and the
  // character range are not copied.
  bool CreateCopy(const BitmapFont& other);

  // Each byte of the zero-terminated text, taken as a signed code c, draws
  // the cell of c at (x, y) when first <= c <= last, clipped to target's clip
  // rectangle; every byte, glyph or not, then moves x on by the cell width.
  // No line breaks, no control characters.
  void DrawText(Surface16& target, int32_t x, int32_t y, const char* text) const;

  int32_t CellWidth() const { return cellWidth_; }
  int32_t CellHeight() const { return cellHeight_; }
  int32_t CellsPerRow() const { return cellsPerRow_; }
  int32_t FirstChar() const { return firstChar_; }
  int32_t LastChar() const { return lastChar_; }
  // Ignored below 1.
  void SetCellsPerRow(int32_t cells);
  // Codes first to last, both included.
  void SetCharRange(int32_t first, int32_t last);

 private:
  int32_t cellWidth_ = 8;
  int32_t cellHeight_ = 8;
  int32_t cellsPerRow_ = 10;
  int32_t firstChar_ = 33;
  int32_t lastChar_ = 126;
};

}  // namespace qumbra
