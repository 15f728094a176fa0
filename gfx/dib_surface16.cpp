/*
 * Allocates surfaces whose row pitch is the width rounded up to even.
 */
#include "gfx/dib_surface16.h"

#include <limits>

namespace qumbra {

bool DibSurface16::Create(int32_t width, int32_t height) {
  // At the int32 maximum, width + 1 below would overflow.
  if (width < 1 || width == std::numeric_limits<int32_t>::max()) {
    Release();
    return false;
  }
  return Allocate(width, height, (width + 1) & ~1);
}

}  // namespace qumbra
