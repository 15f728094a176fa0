// The pictures of one keyboard size: an octave of unpressed keys and, per
// pitch class, a pressed and a lit key. Each key picture's origin is minus
// its offset in the octave, so it is drawn at the octave's left edge.
#pragma once

#include <array>
#include <cstdint>

#include "gfx/sprite_rect.h"
#include "gfx/surface16.h"

namespace qumbra {

struct KeyLayout {
  int32_t octaveX;  // octave picture (octaveX, octaveY, octaveWidth, 20) in the sheet
  int32_t octaveY;
  int32_t octaveWidth;
  int32_t keysX;                   // pressed keys at (keysX, 28), lit keys at (keysX, 48), side by side
  std::array<int32_t, 12> offset;  // C, C#, ... B in the octave
  std::array<int32_t, 12> width;
};

// Ten octaves of 42 pixels in the 420-pixel view.
inline constexpr KeyLayout kSmallKeys{
    0, 8, 42, 0, {0, 3, 6, 11, 12, 18, 21, 24, 28, 30, 35, 36}, {6, 4, 6, 4, 6, 6, 4, 6, 4, 6, 4, 6}};
// Twice as wide: five of the ten octaves show.
inline constexpr KeyLayout kLargeKeys{
    64, 8, 84, 64, {0, 7, 12, 21, 24, 35, 42, 48, 56, 60, 70, 72}, {12, 7, 12, 7, 11, 13, 7, 12, 7, 12, 7, 12}};

struct KeyPictures {
  static constexpr int32_t kHeight = 20;

  void Init(const Surface16& sheet, const KeyLayout& layout);

  // The lit overlay's level (0-32) at age ms after the note-on: 32 at the
  // note-on, one level less every 6 ms; none from 192 ms on.
  static constexpr int32_t kLitMs = 192;
  static int32_t LitLevel(uint32_t age) { return static_cast<int32_t>((6144 - 32 * age) / kLitMs); }

  int32_t octaveWidth = 0;
  SpriteRect octave;
  std::array<SpriteRect, 12> pressed;
  std::array<SpriteRect, 12> lit;
};

}  // namespace qumbra
