// Big anonymous blocks whose pages arrive on first touch: small pages, and
// huge ones (transparent huge pages, asked for per stretch with madvise)
// where the owner is about to fill a stretch and they arrive quickly.
//
// For memory filled a little at a time by one render, not for a real-time
// thread: the kernel may compact memory to find a huge page at a fault.
#pragma once

#include <cstddef>

namespace qumbra {

// bytes of zero-filled memory aligned to 2 MB, or nullptr when none.
void* MapLargeBlock(size_t bytes);
// A block MapLargeBlock returned, with the same bytes.
void UnmapLargeBlock(void* block, size_t bytes);
// Before the first writes to [at, at + bytes) of a block, at 2 MB aligned:
// asks huge pages for it and times the first one's arrival (its first byte
// is written, with 0). False when it came no quicker than 2 MB of small
// pages would have.
bool FillInHugePages(void* at, size_t bytes);

}  // namespace qumbra
