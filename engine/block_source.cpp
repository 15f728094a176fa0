/*
 * Serves blocks from the global aligned operator new through one shared object, with failure
 * reported as nullptr.
 */
#include "engine/block_source.h"

#include <new>

namespace qumbra {

namespace {

class Heap final : public BlockSource {
 public:
  void* Allocate(size_t bytes) override { return ::operator new(bytes, std::align_val_t{64}, std::nothrow); }
  // Aligned new must be paired with delete of the same alignment.
  void Free(void* block, size_t) override { ::operator delete(block, std::align_val_t{64}); }
};

}  // namespace

BlockSource& HeapBlocks() {
  static Heap heap;
  return heap;
}

}  // namespace qumbra
