/*
 * Decodes a variable-length number by shifting in seven bits per byte: 0x81 0x48 gives 1 x 128 +
 * 72 = 200.
 */
#include "player/var_len.h"

namespace qumbra {

uint32_t ReadVarLen(const uint8_t* bytes, const uint8_t* end, uint32_t& value) {
  value = 0;
  uint32_t result = 0;
  for (const uint8_t* p = bytes; p < end; ++p) {
    result = (result << 7) | (*p & 0x7Fu);
    if ((*p & 0x80u) == 0) {
      value = result;
      return static_cast<uint32_t>(p - bytes + 1);
    }
  }
  return 0;
}

}  // namespace qumbra
