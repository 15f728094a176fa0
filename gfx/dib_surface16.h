// The surface that is shown: the frame of each program. Plain memory like
// Surface16, but its rows are padded to an even number of pixels (4-byte
// rows), the layout a streaming texture takes in one update.
#pragma once

#include <cstdint>

#include "gfx/surface16.h"

namespace qumbra {

class DibSurface16 : public Surface16 {
 public:
  // Pitch = width rounded up to even; the padding pixels start at 0x0000.
  bool Create(int32_t width, int32_t height) override;

  int32_t PitchBytes() const { return Pitch() * 2; }
};

}  // namespace qumbra
