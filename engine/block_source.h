// Where the engine takes its big, sparsely written blocks from: replay's
// room is hundreds of megabytes reserved and written only as notes are
// heard. The heap serves by default. A host may hand out blocks whose pages
// arrive on first touch, and give the stretches the engine is about to fill
// huge pages: one fault per 2 MB instead of one per 4 KB, which on a render
// that records 80 MB is a tenth of its time.
#pragma once

#include <cstddef>

namespace qumbra {

class BlockSource {
 public:
  // bytes of memory aligned to 64, its contents undefined, or nullptr.
  virtual void* Allocate(size_t bytes) = 0;
  // A block Allocate returned, with the same bytes.
  virtual void Free(void* block, size_t bytes) = 0;
  // The engine is about to fill [at, at + bytes) of a block, written for the
  // first time; at is 2 MB aligned when the block is. Nothing by default.
  virtual void WillFill(void* at, size_t bytes) {
    (void)at;
    (void)bytes;
  }

 protected:
  ~BlockSource() = default;
};

// operator new's memory.
BlockSource& HeapBlocks();

}  // namespace qumbra
