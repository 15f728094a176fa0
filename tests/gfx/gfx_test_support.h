// Helpers shared by the graphics tests: BMP bytes built in memory, paths of
// the committed data files, and a surface painted with distinct pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/surface16.h"

namespace qumbra::test {

// The repository's top folder, found from this header's own path.
inline std::filesystem::path SourceDir() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

// A 24-bit BMP with a 40-byte header. rgb holds width * height colours as
// 0xRRGGBB, top row first; the file stores rows bottom-up unless topDown.
inline std::string Bmp24(int32_t width, int32_t height, const std::vector<uint32_t>& rgb, bool topDown = false) {
  const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4;
  const uint32_t dataSize = stride * static_cast<uint32_t>(height);
  std::string bytes;
  auto put16 = [&bytes](uint32_t v) {
    bytes += static_cast<char>(v & 0xFF);
    bytes += static_cast<char>((v >> 8) & 0xFF);
  };
  auto put32 = [&put16](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  bytes += "BM";
  put32(54 + dataSize);
  put32(0);
  put32(54);
  put32(40);
  put32(static_cast<uint32_t>(width));
  put32(static_cast<uint32_t>(topDown ? -height : height));
  put16(1);
  put16(24);
  put32(0);
  put32(dataSize);
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  for (int32_t i = 0; i < height; ++i) {
    const int32_t y = topDown ? i : height - 1 - i;
    std::string row;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t c = rgb[static_cast<size_t>(y * width + x)];
      row += static_cast<char>(c & 0xFF);
      row += static_cast<char>((c >> 8) & 0xFF);
      row += static_cast<char>((c >> 16) & 0xFF);
    }
    row.resize(stride, '\0');
    bytes += row;
  }
  return bytes;
}

// Every pixel different and none 0x0000: (x, y) holds 0x1000 + 64 * y + x.
inline void PaintDistinct(Surface16& surface) {
  for (int32_t y = 0; y < surface.Height(); ++y)
    for (int32_t x = 0; x < surface.Width(); ++x)
      surface.Pixels()[y * surface.Pitch() + x] = static_cast<Pixel16>(0x1000 + 64 * y + x);
}

}  // namespace qumbra::test
