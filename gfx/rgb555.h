// The one pixel format of every surface and image: 16 bits, bit 15 zero,
// red in bits 14-10, green in 9-5, blue in 4-0, five bits (0-31) each.
#pragma once

#include <cstdint>

namespace qumbra {

using Pixel16 = uint16_t;

// Never written by the keyed and blend blits, so pictures drawn with them
// cannot show pure black.
inline constexpr Pixel16 kTransparent = 0x0000;
// What font images are drawn in; each font replaces it with its own ink.
inline constexpr Pixel16 kFontInk = 0x7FFF;

constexpr Pixel16 Rgb555(int red, int green, int blue) {
  return static_cast<Pixel16>(((red & 31) << 10) | ((green & 31) << 5) | (blue & 31));
}
constexpr int Red555(Pixel16 c) { return (c >> 10) & 31; }
constexpr int Green555(Pixel16 c) { return (c >> 5) & 31; }
constexpr int Blue555(Pixel16 c) { return c & 31; }

}  // namespace qumbra
