// The six fonts of the player: five colours of the 6 x 8 image and the
// small 4 x 6 digits. The module uses the 6 x 8 image alone.
#pragma once

#include "gfx/bitmap_font.h"
#include "gfx/rgb555.h"

namespace qumbra {

inline constexpr Pixel16 kInkTxnm = 0x739C;    // light grey 28, 28, 28
inline constexpr Pixel16 kInkTxnmdk = 0x5294;  // dark grey 20, 20, 20
inline constexpr Pixel16 kInkTxnmlt = 0x7FFF;  // white, the image's own ink
inline constexpr Pixel16 kInkTxnmbr = 0x43F0;  // light green 16, 31, 16
inline constexpr Pixel16 kInkTxnmbl = 0x0422;  // near black 1, 1, 2: black is the key
inline constexpr Pixel16 kInkTxsm = 0x739C;

struct FontSet {
  BitmapFont txnm;
  BitmapFont txnmdk;
  BitmapFont txnmlt;
  BitmapFont txnmbr;
  BitmapFont txnmbl;
  BitmapFont txsm;

  // Loads both images and colours the fonts. The copies are taken while
  // txnm still has white ink, and txnm is coloured last. Returns nullptr,
  // or the start-up message of the first font that failed, such as
  // "txnm create error"; the fonts made before it stay made.
  const char* Make(const char* fnmFile, const char* fsmFile);
};

}  // namespace qumbra
