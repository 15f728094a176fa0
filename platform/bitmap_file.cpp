#include "platform/bitmap_file.h"

#include <SDL.h>

#include <cstring>

namespace qumbra {

namespace {

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t ReadLe16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }

// The loader allocates the whole surface from the header before it reads a
// pixel, so a damaged header must not get that far with absurd sizes.
bool HeaderSizeIsSane(SDL_RWops* file) {
  uint8_t header[26];
  if (SDL_RWread(file, header, 1, sizeof header) != sizeof header) return false;
  if (header[0] != 'B' || header[1] != 'M') return false;
  const uint32_t infoSize = ReadLe32(header + 14);
  int64_t width = 0;
  int64_t height = 0;
  if (infoSize == 12) {  // the old core header: 16-bit sizes
    width = ReadLe16(header + 18);
    height = ReadLe16(header + 20);
  } else {
    width = static_cast<int32_t>(ReadLe32(header + 18));
    height = static_cast<int32_t>(ReadLe32(header + 22));
    if (height < 0) height = -height;  // top-down rows
  }
  return width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide;
}

SDL_Surface* ReadBmp(const char* fileName) {
  SDL_RWops* file = SDL_RWFromFile(fileName, "rb");
  if (file == nullptr) return nullptr;
  if (!HeaderSizeIsSane(file) || SDL_RWseek(file, 0, RW_SEEK_SET) != 0) {
    SDL_RWclose(file);
    return nullptr;
  }
  return SDL_LoadBMP_RW(file, 1);  // closes the file either way
}

}  // namespace

bool LoadBitmapFile(const char* fileName, BitmapImage& image) {
  image = BitmapImage{};
  if (fileName == nullptr) return false;
  SDL_Surface* loaded = ReadBmp(fileName);
  if (loaded == nullptr) return false;
  SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB555, 0);
  SDL_FreeSurface(loaded);
  if (converted == nullptr) return false;

  bool ok = converted->w > 0 && converted->h > 0 && SDL_LockSurface(converted) == 0;
  if (ok) {
    const int32_t width = converted->w;
    const int32_t height = converted->h;
    image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    const auto* rows = static_cast<const uint8_t*>(converted->pixels);
    for (int32_t y = 0; y < height; ++y) {
      const auto* row = rows + static_cast<size_t>(y) * static_cast<size_t>(converted->pitch);
      uint16_t* out = image.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
      std::memcpy(out, row, static_cast<size_t>(width) * sizeof(uint16_t));
      // The format's unused top bit is not promised to be clear.
      for (int32_t x = 0; x < width; ++x) out[x] &= 0x7FFF;
    }
    image.width = width;
    image.height = height;
    SDL_UnlockSurface(converted);
  }
  SDL_FreeSurface(converted);
  if (!ok) image = BitmapImage{};
  return ok;
}

}  // namespace qumbra
