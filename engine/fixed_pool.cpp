/*
 * Take and Give advance two cursors round a ring of free slot pointers; wraps_ tells empty from
 * full when the cursors meet.
 */
#include "engine/fixed_pool.h"

#include <cstddef>

namespace qumbra {

void FixedPool::Create(uint32_t slotSize, uint32_t capacity) {
  Release();
  // Round the slot up so that every slot is aligned like the block itself.
  constexpr uint32_t kAlign = alignof(std::max_align_t);
  slotSize_ = (slotSize + kAlign - 1) / kAlign * kAlign;
  capacity_ = capacity;
  memory_.reset(new std::byte[size_t{slotSize_} * capacity]);
  ring_.reset(new void*[capacity]);
  for (uint32_t i = 0; i < capacity; ++i) ring_[i] = memory_.get() + size_t{i} * slotSize_;
  wraps_ = 0;
  take_ = 0;
  give_ = 0;
}

void FixedPool::Release() {
  memory_.reset();
  ring_.reset();
  capacity_ = 0;
  slotSize_ = 0;
  wraps_ = 0;
  take_ = 0;
  give_ = 0;
}

void* FixedPool::Take() {
  // Without memory Empty is false, so capacity_ needs its own test before ring_ is read.
  if (capacity_ == 0 || Empty()) return nullptr;
  void* slot = ring_[take_];
  if (++take_ == capacity_) {
    take_ = 0;
    // With capacity 2 and nothing given back, the second Take leaves both cursors at 0 and wraps_
    // at 1: Empty.
    ++wraps_;
  }
  return slot;
}

void FixedPool::Give(void* slot) {
  ring_[give_] = slot;
  if (++give_ == capacity_) {
    give_ = 0;
    --wraps_;
  }
}

}  // namespace qumbra
