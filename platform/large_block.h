// Big anonymous blocks whose pages arrive on first touch, as huge pages
// where the system grants them (transparent huge pages, asked for per block
// with madvise): one fault per 2 MB written instead of one per 4 KB.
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

}  // namespace qumbra
