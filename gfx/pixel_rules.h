// How a source pixel s combines with a destination pixel d in the blend
// blits. Both spread a pixel into 32 bits (green moved up by 16) so that one
// multiplication scales all three channels: five spare bits above each
// channel hold the product of a channel (0-31) and a level (0-32) without
// carrying into the next one.
#pragma once

#include <cstdint>

#include "gfx/rgb555.h"

namespace qumbra {

// Levels run 0-32; the blits take the low 8 bits of what they are given and
// treat anything above 32 as 32, where the spread products would overflow.
constexpr uint32_t BlendLevel(int32_t level) {
  const uint32_t a = static_cast<uint32_t>(level) & 0xFF;
  return a > 32 ? 32 : a;
}

constexpr uint32_t Spread555(Pixel16 c) { return (c & 0x7C1Fu) | ((c & 0x03E0u) << 16); }

// Each channel (s * a + d * (32 - a)) >> 5, truncated; a is 0-32. The
// transparent test is the caller's.
constexpr Pixel16 BlendPixel(Pixel16 s, Pixel16 d, uint32_t a) {
  const uint32_t t = Spread555(s) * a + Spread555(d) * (32 - a);
  return static_cast<Pixel16>(((t >> 21) & 0x03E0u) | ((t >> 5) & 0x7C1Fu));
}

// Each channel of s scaled by a / 32 (truncated), added to d and held at 31.
// The add runs in 16 bits: the carries out of the channels (bits 15, 10 and
// 5) become a mask of 31 in every channel that overflowed.
constexpr Pixel16 AddPixel(Pixel16 s, Pixel16 d, uint32_t a) {
  const uint32_t u = Spread555(s) * a;
  const uint32_t f = ((u >> 5) & 0x7C1Fu) | ((u >> 21) & 0x03E0u);
  const uint32_t dd = d & 0x7FFFu;
  const uint32_t c = (((f & dd) << 1) + ((f ^ dd) & 0x7BDEu)) & 0x8420u;
  const uint32_t m = ((c >> 5) + 0x3DEFu) ^ 0x3DEFu;
  return static_cast<Pixel16>((((f + dd) - m) | m) & 0x7FFFu);
}

}  // namespace qumbra
