#include "player/event_arena.h"

#include <algorithm>

namespace qumbra {

void* EventArena::Allocate(size_t size, size_t align) {
  // Something as large as a fresh block (a long system-exclusive dump) gets
  // a block of its own, so the free space of the current one stays in use.
  if (size >= nextBlockBytes_) {
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    return blocks_.back().get();
  }
  size_t pad = (align - reinterpret_cast<uintptr_t>(next_) % align) % align;
  if (pad + size > left_) {
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(nextBlockBytes_));
    next_ = blocks_.back().get();
    left_ = nextBlockBytes_;
    nextBlockBytes_ = std::min(nextBlockBytes_ * 2, kMaxBlockBytes);
    pad = 0;  // a block starts aligned for any event
  }
  std::byte* place = next_ + pad;
  next_ = place + size;
  left_ -= pad + size;
  return place;
}

void EventArena::Release() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  next_ = nullptr;
  left_ = 0;
  nextBlockBytes_ = kFirstBlockBytes;
}

}  // namespace qumbra
