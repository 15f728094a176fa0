// In-place byte-order swaps: big-endian file fields (Standard MIDI Files) to
// host order and back.
#pragma once

#include <cstdint>
#include <cstring>

namespace qumbra {

// Exchanges the two bytes at bytes.
inline void SwapBytes16(void* bytes) {
  uint16_t v;
  std::memcpy(&v, bytes, sizeof v);
  v = __builtin_bswap16(v);
  std::memcpy(bytes, &v, sizeof v);
}

// Reverses the four bytes at bytes.
inline void SwapBytes32(void* bytes) {
  uint32_t v;
  std::memcpy(&v, bytes, sizeof v);
  v = __builtin_bswap32(v);
  std::memcpy(bytes, &v, sizeof v);
}

}  // namespace qumbra
