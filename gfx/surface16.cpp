/*
 * Holds the pixel buffer's life cycle and the whole-surface and rectangle operations on it.
 * Create, CreateCopy and LoadImage all end in Allocate, which sets buffer, sizes and clip
 * rectangle together, while Release empties them together. The drawing methods therefore test only
 * pixels_ for an empty surface, and FillRect relies on the clip rectangle lying inside the buffer.
 */
#include "gfx/surface16.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "platform/bitmap_file.h"

namespace qumbra {

Surface16::~Surface16() { Surface16::Release(); }

bool Surface16::CreateCopy(const Surface16& other) {
  // Without this test a copy of itself would be released by Create before its pixels were read.
  if (&other == this) return HasPixels();
  if (!other.HasPixels() || !Create(other.Width(), other.Height())) return false;
  // Copied row by row because Create is virtual: a derived surface may have a wider pitch than
  // other.
  other.CopyPixelsTo(*this);
  return true;
}

bool Surface16::Load(const char* fileName) { return LoadImage(fileName); }

bool Surface16::Create(int32_t width, int32_t height) { return Allocate(width, height, width); }

void Surface16::Release() {
  storage_.reset();
  pixels_ = nullptr;
  width_ = height_ = pitch_ = 0;
  clip_ = Rect{};
}

bool Surface16::Allocate(int32_t width, int32_t height, int32_t pitch) {
  // Released first, so each failure below leaves an empty surface, not the old picture.
  Release();
  if (width < 1 || height < 1 || pitch < width) return false;
  // Offsets into the buffer stay within 32 bits.
  const int64_t count = static_cast<int64_t>(pitch) * height;
  if (count > std::numeric_limits<int32_t>::max()) return false;
  // The trailing () zeroes the pixels, and nothrow turns a lack of memory into a null pointer for
  // the test below.
  storage_.reset(new (std::nothrow) Pixel16[static_cast<size_t>(count)]());
  if (!storage_) return false;
  pixels_ = storage_.get();
  width_ = width;
  height_ = height;
  pitch_ = pitch;
  clip_ = Bounds();
  return true;
}

bool Surface16::LoadImage(const char* fileName) {
  BitmapImage image;
  if (!LoadBitmapFile(fileName, image)) return false;
  if (!Create(image.width, image.height)) return false;
  for (int32_t y = 0; y < image.height; ++y)
    std::memcpy(pixels_ + static_cast<size_t>(y) * pitch_, image.pixels.data() + static_cast<size_t>(y) * image.width,
                static_cast<size_t>(image.width) * sizeof(Pixel16));
  return true;
}

void Surface16::Clear(Pixel16 colour) {
  if (pixels_ != nullptr) std::fill_n(pixels_, static_cast<size_t>(pitch_) * height_, colour);
}

void Surface16::FillRect(const Rect& rect, Pixel16 colour) {
  const Rect r = Intersect(rect, clip_);
  if (r.IsEmpty() || pixels_ == nullptr) return;
  const size_t count = static_cast<size_t>(r.right - r.left);
  Pixel16* row = pixels_ + static_cast<size_t>(r.top) * pitch_ + r.left;
  for (int32_t y = r.top; y < r.bottom; ++y, row += pitch_) std::fill_n(row, count, colour);
}

void Surface16::ReplaceColour(Pixel16 from, Pixel16 to) {
  if (pixels_ == nullptr) return;
  Pixel16* p = pixels_;
  // Runs over pitch, not width, so padding pixels at the row ends change as well.
  Pixel16* const end = pixels_ + static_cast<size_t>(pitch_) * height_;
  for (; p != end; ++p)
    if (*p == from) *p = to;
}

void Surface16::CopyPixelsTo(Surface16& dest) const {
  if (pixels_ == nullptr || dest.pixels_ == nullptr || &dest == this) return;
  const int32_t width = std::min(width_, dest.width_);
  const int32_t height = std::min(height_, dest.height_);
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(dest.pixels_ + static_cast<size_t>(y) * dest.pitch_, pixels_ + static_cast<size_t>(y) * pitch_,
                static_cast<size_t>(width) * sizeof(Pixel16));
}

Pixel16 Surface16::PixelAt(int32_t x, int32_t y) const {
  if (pixels_ == nullptr || x < 0 || y < 0 || x >= width_ || y >= height_) return kTransparent;
  return pixels_[static_cast<size_t>(y) * pitch_ + x];
}

void Surface16::SetClip(const Rect& clip) {
  clip_ = Intersect(clip, Bounds());
  // An intersection that misses can be inverted: columns 700-800 on a 640-wide surface give left
  // 700, right 640. It is stored as all zeros instead.
  if (clip_.IsEmpty()) clip_ = Rect{};
}

}  // namespace qumbra
