#include "player/event_arena.h"

#include <algorithm>

namespace qumbra {

void* EventArena::AllocateInNewBlock(size_t size) {
  // Something as large as a fresh block (a long system-exclusive dump) gets
  // a block of its own, so the free space of the current one stays in use.
  if (size >= nextBlockBytes_) {
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    return blocks_.back().get();
  }
  blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(nextBlockBytes_));
  // A block starts aligned for any event.
  std::byte* place = blocks_.back().get();
  next_ = place + size;
  left_ = nextBlockBytes_ - size;
  nextBlockBytes_ = std::min(nextBlockBytes_ * 2, kMaxBlockBytes);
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
