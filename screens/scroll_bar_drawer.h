// Draws horizontal scroll bars from a 640 x 24 strip built out of three
// 8-pixel columns of the sheet: track (rows 0-7), thumb (8-15) and active
// thumb (16-23), with end lines in the columns' top and bottom colours.
#pragma once

#include <cstdint>

#include "gfx/rgb555.h"
#include "gfx/surface16.h"

namespace qumbra {

class ScrollBarDrawer : public Surface16 {
 public:
  static constexpr int32_t kStripWidth = 640;
  static constexpr int32_t kBarHeight = 8;

  // False when the strip cannot be made or the sheet ends before column 18
  // or row 8.
  bool Build(const Surface16& sheet);

  // Bar at (x, y) of the given length with the thumb at thumbX, thumbLength
  // long; the strip parts unclipped, the end lines within target's clip.
  void Draw(Surface16& target, int32_t x, int32_t length, int32_t thumbX, int32_t thumbLength, int32_t y,
            bool active) const;

 private:
  Pixel16 trackStart_ = 0;      // (16, 0)
  Pixel16 trackEnd_ = 0;        // (16, 7)
  Pixel16 thumbStart_[2] = {};  // (17, 0) normal, (18, 0) active
  Pixel16 thumbEnd_[2] = {};    // (17, 7), (18, 7)
};

}  // namespace qumbra
