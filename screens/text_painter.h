// Texts that come from the song and may hold any characters: the player
// draws them with a proportional system font. The screens draw through this
// interface; the default draws nothing, so the screens work offscreen
// without a font.
#pragma once

#include <cstdint>
#include <string_view>

#include "gfx/surface16.h"

namespace qumbra {

class TextPainter {
 public:
  static constexpr uint32_t kColour = 0xE0E0E0;  // 0xRRGGBB

  virtual ~TextPainter() = default;
  // text's top-left cell at (x, y), clipped to the surface; the bytes as the
  // song holds them (UTF-8 or Shift-JIS).
  virtual void DrawText(Surface16& target, int32_t x, int32_t y, std::string_view text, uint32_t colour) {
    (void)target, (void)x, (void)y, (void)text, (void)colour;
  }
};

}  // namespace qumbra
