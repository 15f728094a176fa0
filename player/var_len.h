// Variable-length numbers of the Standard MIDI File format (delta times,
// system-exclusive and meta-event lengths).
#pragma once

#include <cstdint>

namespace qumbra {

// Reads the number that starts at bytes: seven bits per byte, most
// significant first, bit 7 set on every byte but the last. There is no limit
// on the number of bytes; the value keeps the low 32 bits. Never reads at or
// past end. Returns the bytes used (1 for a single byte), or 0 with value 0
// when the number runs into end.
// Inline: it runs for every event's delta time, most of them one byte.
inline uint32_t ReadVarLen(const uint8_t* bytes, const uint8_t* end, uint32_t& value) {
  if (bytes < end && bytes[0] < 0x80) {
    value = bytes[0];
    return 1;
  }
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
