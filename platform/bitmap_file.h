// Bitmap files (BMP) read into RGB555 pixels, whatever depth the file has.
// Needs no display: nothing but the file and memory is touched.
#pragma once

#include <cstdint>
#include <vector>

namespace qumbra {

struct BitmapImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint16_t> pixels;  // width * height, top row first, bit 15 always 0
};

// Reads the named BMP file and converts it to RGB555 (each 8-bit channel
// truncated to 5 bits). False, with image emptied, for a missing, short or
// damaged file and for images wider or taller than kMaxBitmapSide.
bool LoadBitmapFile(const char* fileName, BitmapImage& image);

// Sprite sheets and fonts are small; a header that claims more is damaged.
inline constexpr int32_t kMaxBitmapSide = 16384;

}  // namespace qumbra
