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
uint32_t ReadVarLen(const uint8_t* bytes, const uint8_t* end, uint32_t& value);

}  // namespace qumbra
