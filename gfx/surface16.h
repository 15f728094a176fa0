// A rectangular RGB555 pixel buffer, rows top-down, row-major. Every drawing
// of both programs goes into one of these; the self-copies of the views rely
// on rows being processed top row first.
#pragma once

#include <cstdint>
#include <memory>

#include "gfx/rect.h"
#include "gfx/rgb555.h"

namespace qumbra {

class Surface16 {
 public:
  Surface16() = default;
  virtual ~Surface16();
  Surface16(const Surface16&) = delete;
  Surface16& operator=(const Surface16&) = delete;

  // Becomes a surface of the other's size holding its pixels. False, with
  // the surface unchanged, when the other holds no pixels; false, with the
  // surface released, when memory runs out.
  virtual bool CreateCopy(const Surface16& other);
  // Reads a bitmap file into a new buffer of the image's size. False, with
  // the surface unchanged, when the file cannot be read; false, with the
  // surface released, when the buffer cannot be made.
  virtual bool Load(const char* fileName);
  // A buffer of width x height pixels, all 0x0000, and the whole surface as
  // clip rectangle. Sizes below 1 or too large for memory give false, with
  // the surface released.
  virtual bool Create(int32_t width, int32_t height);
  virtual void Release();

  // All pitch x height pixels.
  void Clear(Pixel16 colour);
  // rect intersected with the clip rectangle; nothing when that is empty.
  void FillRect(const Rect& rect, Pixel16 colour);
  // All pitch x height pixels equal to from.
  void ReplaceColour(Pixel16 from, Pixel16 to);
  // The common top-left area of the two surfaces, to the same place in dest,
  // whatever dest's clip rectangle.
  void CopyPixelsTo(Surface16& dest) const;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t Pitch() const { return pitch_; }  // pixels from one row to the next
  Pixel16* Pixels() { return pixels_; }
  const Pixel16* Pixels() const { return pixels_; }
  bool HasPixels() const { return pixels_ != nullptr; }
  Rect Bounds() const { return Rect{0, 0, width_, height_}; }

  // Pixel at (x, y); 0x0000 outside the surface.
  Pixel16 PixelAt(int32_t x, int32_t y) const;

  const Rect& Clip() const { return clip_; }
  // Kept inside the surface, so the clipped drawing never leaves the buffer.
  void SetClip(const Rect& clip);

 protected:
  // Buffer of pitch x height zeroed pixels for the size just checked.
  bool Allocate(int32_t width, int32_t height, int32_t pitch);
  // Shared by the Load of every surface kind: the image is read first, so a
  // bad file leaves the surface as it was; then the (virtual) Create.
  bool LoadImage(const char* fileName);

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t pitch_ = 0;
  Rect clip_;
  Pixel16* pixels_ = nullptr;
  std::unique_ptr<Pixel16[]> storage_;
};

}  // namespace qumbra
