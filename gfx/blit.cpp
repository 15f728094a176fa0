// The sprite blits: placement and clipping once per call, then plain loops
// over raw rows with no per-pixel checks.
#include <algorithm>
#include <cstring>

#include "gfx/pixel_rules.h"
#include "gfx/sprite_rect.h"

namespace qumbra {

namespace {

// The part of a placed sprite that lies inside bounds, as row pointers.
struct Span {
  const Pixel16* src = nullptr;
  Pixel16* dst = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t srcPitch = 0;
  int32_t dstPitch = 0;
};

bool Place(const SpriteRect& sprite, Surface16& dest, int32_t x, int32_t y, const Rect& bounds, Span& span) {
  if (sprite.IsEmpty() || !dest.HasPixels()) return false;
  // 64 bits: positions near the int32 limits must not wrap into view.
  const int64_t left = static_cast<int64_t>(x) - sprite.originX;
  const int64_t top = static_cast<int64_t>(y) - sprite.originY;
  const int64_t c0 = std::max<int64_t>(left, bounds.left);
  const int64_t c1 = std::min<int64_t>(left + sprite.width, bounds.right);
  const int64_t r0 = std::max<int64_t>(top, bounds.top);
  const int64_t r1 = std::min<int64_t>(top + sprite.height, bounds.bottom);
  if (c1 <= c0 || r1 <= r0) return false;
  span.src = sprite.pixels + (r0 - top) * sprite.pitch + (c0 - left);
  span.dst = dest.Pixels() + r0 * dest.Pitch() + c0;
  span.width = static_cast<int32_t>(c1 - c0);
  span.height = static_cast<int32_t>(r1 - r0);
  span.srcPitch = sprite.pitch;
  span.dstPitch = dest.Pitch();
  return true;
}

// Rows strictly top to bottom; a row is read whole before it is written, so
// a source that overlaps the destination within a row still copies cleanly.
void CopyRows(const Span& s) {
  const Pixel16* src = s.src;
  Pixel16* dst = s.dst;
  for (int32_t y = 0; y < s.height; ++y, src += s.srcPitch, dst += s.dstPitch)
    std::memmove(dst, src, static_cast<size_t>(s.width) * sizeof(Pixel16));
}

template <typename Rule>
void CombineRows(const Span& s, Rule rule) {
  const Pixel16* src = s.src;
  Pixel16* dst = s.dst;
  for (int32_t y = 0; y < s.height; ++y, src += s.srcPitch, dst += s.dstPitch)
    for (int32_t x = s.width - 1; x >= 0; --x) dst[x] = rule(src[x], dst[x]);
}

void KeyedRows(const Span& s) {
  CombineRows(s, [](Pixel16 src, Pixel16 dst) { return src != kTransparent ? src : dst; });
}

void BlendRows(const Span& s, uint32_t a) {
  if (a == 0) return;  // nothing of the source
  CombineRows(s, [a](Pixel16 src, Pixel16 dst) { return src != kTransparent ? BlendPixel(src, dst, a) : dst; });
}

void AddRows(const Span& s, uint32_t a) {
  if (a == 0) return;
  CombineRows(s, [a](Pixel16 src, Pixel16 dst) { return AddPixel(src, dst, a); });
}

}  // namespace

void SpriteRect::Draw(Surface16& dest, int32_t x, int32_t y) const {
  Span s;
  if (Place(*this, dest, x, y, dest.Bounds(), s)) CopyRows(s);
}

void SpriteRect::DrawKeyed(Surface16& dest, int32_t x, int32_t y) const {
  Span s;
  if (Place(*this, dest, x, y, dest.Bounds(), s)) KeyedRows(s);
}

void SpriteRect::DrawBlend(Surface16& dest, int32_t x, int32_t y, int32_t level) const {
  Span s;
  if (Place(*this, dest, x, y, dest.Bounds(), s)) BlendRows(s, BlendLevel(level));
}

void SpriteRect::DrawClipped(Surface16& dest, int32_t x, int32_t y) const {
  Span s;
  if (Place(*this, dest, x, y, dest.Clip(), s)) CopyRows(s);
}

void SpriteRect::DrawKeyedClipped(Surface16& dest, int32_t x, int32_t y) const {
  Span s;
  if (Place(*this, dest, x, y, dest.Clip(), s)) KeyedRows(s);
}

void SpriteRect::DrawBlendClipped(Surface16& dest, int32_t x, int32_t y, int32_t level) const {
  Span s;
  if (Place(*this, dest, x, y, dest.Clip(), s)) BlendRows(s, BlendLevel(level));
}

void SpriteRect::DrawAddClipped(Surface16& dest, int32_t x, int32_t y, int32_t level) const {
  Span s;
  if (Place(*this, dest, x, y, dest.Clip(), s)) AddRows(s, BlendLevel(level));
}

}  // namespace qumbra
