// A view onto a rectangle of a sheet surface: the unit in which every
// picture is drawn. It never owns pixels; it points into its sheet for as
// long as the sheet keeps its buffer.
#pragma once

#include <cstdint>

#include "gfx/rgb555.h"
#include "gfx/surface16.h"

namespace qumbra {

struct SpriteRect {
  const Pixel16* pixels = nullptr;  // the rectangle's top-left pixel in its sheet
  int32_t pitch = 0;                // the sheet's, in pixels
  int32_t height = 0;
  int32_t width = 0;
  int32_t sheetX = 0;  // where it lies in the sheet; drawing uses only pixels
  int32_t sheetY = 0;
  int32_t originX = 0;  // hot spot, subtracted from the drawing position
  int32_t originY = 0;

  // The rectangle (x, y, width, height) of sheet, origin 0, 0. The part
  // outside the sheet is dropped and the origin shifted so that what is left
  // draws where it would have; nothing left gives an empty rectangle.
  static SpriteRect FromSheet(const Surface16& sheet, int32_t x, int32_t y, int32_t width, int32_t height);

  bool IsEmpty() const { return pixels == nullptr || width <= 0 || height <= 0; }

  // The top-left corner lands at (x - originX, y - originY). Rows go top to
  // bottom, so a copy of a surface onto itself further down repeats the rows
  // it has just written.
  //
  // Unclipped: meant for layout pieces known to lie inside dest; they ignore
  // dest's clip rectangle but still drop whatever falls outside dest.
  void Draw(Surface16& dest, int32_t x, int32_t y) const;
  void DrawKeyed(Surface16& dest, int32_t x, int32_t y) const;
  void DrawBlend(Surface16& dest, int32_t x, int32_t y, int32_t level) const;
  // Clipped to dest's clip rectangle.
  void DrawClipped(Surface16& dest, int32_t x, int32_t y) const;
  void DrawKeyedClipped(Surface16& dest, int32_t x, int32_t y) const;
  void DrawBlendClipped(Surface16& dest, int32_t x, int32_t y, int32_t level) const;
  // No transparency: black adds nothing anyway.
  void DrawAddClipped(Surface16& dest, int32_t x, int32_t y, int32_t level) const;
};

}  // namespace qumbra
